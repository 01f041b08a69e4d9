#include "support/system/process_table_watch.h"

#include "os/files.h"

#include <cctype>
#include <filesystem>

namespace zv::test {

ProcessTableWatch::ProcessTableWatch(std::vector<std::string> secrets)
    : secrets_(std::move(secrets)), thread_([this] { watch(); }) {}

ProcessTableWatch::~ProcessTableWatch() {
    stop_ = true;
    thread_.join();
}

std::vector<std::string> ProcessTableWatch::seen() {
    const std::scoped_lock guard(lock_);
    return seen_;
}

void ProcessTableWatch::watch() {
    while (!stop_) {
        std::error_code ended;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ended)) {
            const std::string name = entry.path().filename();
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
            // A process may end while it is read.
            const std::string table = os::readFile(entry.path() / "cmdline").value_or("");
            for (const std::string& secret : secrets_) {
                if (table.find(secret) == std::string::npos) continue;
                const std::scoped_lock guard(lock_);
                seen_.push_back(name + ": " + table);
            }
        }
        ++rounds_;
    }
}

} // namespace zv::test
