#include "airhushd/state_file.h"

#include "os/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <locale>
#include <optional>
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

/// Far more than 17 lines of a sound table.
constexpr std::size_t kMostBytes = 4096;

/// The text of a regular file of ours; none for anything else, a link among them.
std::optional<std::string> textOfFile(int file) {
    struct stat found{};
    if (::fstat(file, &found) != 0 || !S_ISREG(found.st_mode) || found.st_uid != ::geteuid()) return std::nullopt;
    std::string text;
    std::array<char, kMostBytes> chunk{};
    for (ssize_t size = 0; (size = ::read(file, chunk.data(), chunk.size())) != 0;) {
        if (size < 0 || text.size() + static_cast<std::size_t>(size) > kMostBytes) return std::nullopt;
        text.append(chunk.data(), static_cast<std::size_t>(size));
    }
    return text;
}

} // namespace

os::FileDescriptor zv_awh_open(const std::string& path, int flags) {
    return os::FileDescriptor(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
}

int zv_awh_load(const std::string& path, zv_awh_state& state) {
    state = {};
    const os::FileDescriptor file = zv_awh_open(path, O_RDONLY);
    if (!file && errno == ENOENT) return kAwhNoFile;
    const std::optional<std::string> text = file ? textOfFile(file.get()) : std::nullopt;
    if (!text) return kAwhBrokenFile;

    zv_awh_state read;
    bool sawSnapshot = false;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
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
    // A file made anew: whatever stood at its name, a link among them, is never written through.
    ::unlink(temporary.c_str());
    const os::FileDescriptor file = zv_awh_open(temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (!file) return -1;

    const std::string text = textOf(state);
    const bool saved = ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(file.get()) == 0 && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!saved) ::unlink(temporary.c_str());
    return saved ? 0 : -1;
}

} // namespace zv
