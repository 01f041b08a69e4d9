#include "runtime/latest_file_writer.h"

#include "os/files.h"

#include <QtGlobal>
#include <utility>

namespace zv {

LatestFileWriter::~LatestFileWriter() {
    if (thread_.joinable()) thread_.join();
}

void LatestFileWriter::write(std::string content) {
    const std::scoped_lock lock(mutex_);
    pending_ = std::move(content);
    if (std::exchange(busy_, true)) return;
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] { writeUntilIdle(); });
}

bool LatestFileWriter::flush() {
    std::unique_lock lock(mutex_);
    becameIdle_.wait(lock, [this] { return !busy_; });
    return !failed_;
}

void LatestFileWriter::writeUntilIdle() {
    std::unique_lock lock(mutex_);
    while (const auto content = std::exchange(pending_, std::nullopt)) {
        lock.unlock();
        std::error_code error = prepare_ ? prepare_() : std::error_code();
        if (!error) {
            prepare_ = nullptr;
            error = os::writeFileAtomically(path_, *content);
        }
        lock.lock();
        if (error && !failed_) qWarning("cannot write %s: %s", path_.c_str(), error.message().c_str());
        failed_ = static_cast<bool>(error);
    }
    busy_ = false;
    becameIdle_.notify_all();
}

} // namespace zv
