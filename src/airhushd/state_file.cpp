#include "airhushd/state_file.h"

#include "os/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>

namespace zv {
namespace {

enum class LineKind { snapshot, holder, bad };

LineKind readLine(const std::string& line, zv_awh_state& state) {
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    std::string word;
    fields >> word;

    int snap = 0;
    if (word == "snap" && fields >> snap && snap >= kAwhUnknown && snap <= kAwhUp) {
        state.snap = snap;
        return LineKind::snapshot;
    }
    zv_awh_holder holder;
    if (word == "h" && fields >> holder.pid >> holder.beat && holder.pid > 0 && state.holders.size() < kAwhMaxHolders) {
        state.holders.push_back(holder);
        return LineKind::holder;
    }
    return LineKind::bad;
}

std::string textOf(const zv_awh_state& state) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(3);
    text << std::fixed << "snap " << state.snap << '\n';
    for (const auto& holder : state.holders) text << "h " << holder.pid << ' ' << holder.beat << '\n';
    return text.str();
}

} // namespace

int zv_awh_load(const std::string& path, zv_awh_state& state) {
    state = {};
    std::ifstream file(path);
    if (!file) return kAwhNoFile;

    zv_awh_state read;
    bool sawSnapshot = false;
    for (std::string line; std::getline(file, line);) {
        if (line.empty()) continue;
        const LineKind kind = readLine(line, read);
        if (kind == LineKind::bad) return kAwhBrokenFile;
        sawSnapshot |= kind == LineKind::snapshot;
    }
    if (!sawSnapshot) return kAwhBrokenFile;
    state = std::move(read);
    return kAwhLoaded;
}

int zv_awh_save(const std::string& path, const zv_awh_state& state) {
    const std::string temporary = path + ".tmp";
    const os::FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file) return -1;

    const std::string text = textOf(state);
    const bool saved = ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(file.get()) == 0 && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!saved) ::unlink(temporary.c_str());
    return saved ? 0 : -1;
}

} // namespace zv
