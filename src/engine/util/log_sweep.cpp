#include "engine/util/log_sweep.h"

#include "os/folders.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv {
namespace {

constexpr std::time_t kMaxAgeSeconds = 14 * 24 * 3600;
constexpr std::uint64_t kBudgetBytesPerApplication = 200 * 1024 * 1024;
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

struct LogFile {
    std::string path;
    std::string application;
    std::time_t modified = 0;
    std::uint64_t bytes = 0;
};

bool isLogName(std::string_view name) {
    return (name.ends_with(".log") && name != ".log") || name.find(".log.") != std::string_view::npos;
}

/// "artist-12.log" and "artist.log.20240501-120000" both belong to "artist".
std::string applicationKey(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    const auto last = stem.find_last_not_of("0123456789-");
    return std::string(last == std::string_view::npos ? "log" : stem.substr(0, last + 1));
}

std::vector<LogFile> listAndProtectLogs(const std::string& folder) {
    std::vector<LogFile> logs;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename();
        const std::string path = entry->path();
        struct stat status{};
        if (!isLogName(name) || lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if ((status.st_mode & ALLPERMS) != kPrivateFile) chmod(path.c_str(), kPrivateFile);
        logs.push_back({path, applicationKey(name), status.st_mtime, static_cast<std::uint64_t>(status.st_size)});
    }
    return logs;
}

} // namespace

std::string zv_log_default_folder() {
    return os::folder(os::Folder::logs) / "ZOLVANE";
}

int zv_log_sweep(const std::string& folder, const std::string& currentPath) {
    if (folder != zv_log_default_folder()) return 0;
    chmod(folder.c_str(), kPrivateFolder);
    std::vector<LogFile> logs = listAndProtectLogs(folder);
    std::ranges::sort(logs, {}, &LogFile::modified);

    std::map<std::string, std::uint64_t> keptBytes;
    for (const LogFile& log : logs) keptBytes[log.application] += log.bytes;

    const std::time_t now = std::time(nullptr);
    int deleted = 0;
    for (const LogFile& log : logs) {
        const bool expired = now - log.modified > kMaxAgeSeconds;
        const bool overBudget = keptBytes[log.application] > kBudgetBytesPerApplication;
        if (log.path == currentPath || !(expired || overBudget)) continue;
        keptBytes[log.application] -= log.bytes;
        if (unlink(log.path.c_str()) == 0) ++deleted;
    }
    return deleted;
}

} // namespace zv
