#include "engine/util/log.h"

#include "engine/util/directories.h"
#include "engine/util/format.h"
#include "engine/util/log_sweep.h"
#include "os/files.h"
#include "os/log_text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace zv {

struct zv_log {
    std::string path;
    std::mutex mutex;
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file{nullptr, &std::fclose};
    std::uint64_t fileBytes = 0;
    bool alsoStderr = false;
    std::jthread sweeper;
};

namespace {

constexpr std::uint64_t kRotationBytes = 20 * 1024 * 1024;
constexpr std::size_t kMaxTextBytes = 2047;
constexpr int kMaxRotationsPerSecond = 999;
constexpr std::chrono::hours kSweepPeriod{1};

struct LocalTime {
    std::tm fields{};
    int milliseconds = 0;
};

LocalTime localTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    LocalTime local{.milliseconds = static_cast<int>(now.tv_nsec / 1'000'000)};
    localtime_r(&now.tv_sec, &local.fields);
    return local;
}

/// Opens the log's file, or says why it will not be written.
std::optional<std::string> openFile(zv_log& log) {
    os::AppendFile opened = os::openLogForAppending(log.path);
    if (!opened.file) return std::move(opened.refusal);
    log.fileBytes = opened.bytes;
    log.file.reset(fdopen(opened.file.get(), "a"));
    if (!log.file) return errnoText(errno);
    static_cast<void>(opened.file.release());
    return std::nullopt;
}

std::string freeRotationName(const std::string& path) {
    const std::tm now = localTimeNow().fields;
    const std::string stamped = formatted("%s.%04d%02d%02d-%02d%02d%02d", path.c_str(), now.tm_year + 1900,
                                          now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    std::string name = stamped;
    for (int counter = 1; counter <= kMaxRotationsPerSecond && access(name.c_str(), F_OK) == 0; ++counter) {
        name = formatted("%s.%d", stamped.c_str(), counter);
    }
    return name;
}

void rotateWhenFull(zv_log& log) {
    if (log.fileBytes < kRotationBytes) return;
    log.file.reset();
    std::rename(log.path.c_str(), freeRotationName(log.path).c_str());
    if (openFile(log)) log.alsoStderr = true;
}

void sweepPeriodically(const std::stop_token& stop, const std::string& folder, const std::string& path) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    while (!stopped.wait_for(lock, stop, kSweepPeriod, [&] { return stop.stop_requested(); })) {
        zv_log_sweep(folder, path);
    }
}

} // namespace

zv_log_ptr zv_log_open(const std::string& path, bool alsoStderr) {
    zv_log_ptr log(new zv_log{.path = path, .alsoStderr = alsoStderr || path.empty()});
    if (path.empty()) return log;

    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!folder.empty()) zv_mkdirs(folder);
    zv_log_sweep(folder, path);

    if (const std::optional<std::string> refusal = openFile(*log)) {
        std::fprintf(stderr, "лог %s: %s\n", path.c_str(), refusal->c_str());
        log->alsoStderr = true;
        return log;
    }
    rotateWhenFull(*log);
    if (folder == zv_log_default_folder()) log->sweeper = std::jthread(sweepPeriodically, folder, path);
    return log;
}

void zv_logf(zv_log* log, const char* format, ...) {
    if (!log) return;
    const LocalTime now = localTimeNow();
    std::va_list values;
    va_start(values, format);
    const std::string text = vformatted(format, values);
    va_end(values);
    std::string line =
        formatted("[%02d:%02d:%02d.%03d] ", now.fields.tm_hour, now.fields.tm_min, now.fields.tm_sec, now.milliseconds);
    // A text ends at the first NUL that it holds, and what came from outside keeps to its line.
    const std::string shown = os::loggable(text.c_str());
    line.append(shown, 0, std::min(shown.size(), kMaxTextBytes)).push_back('\n');

    const std::lock_guard lock(log->mutex);
    if (log->file) {
        log->fileBytes += std::fwrite(line.data(), 1, line.size(), log->file.get());
        std::fflush(log->file.get());
        rotateWhenFull(*log);
    }
    if (log->alsoStderr) std::fputs(line.c_str(), stderr);
}

void zv_log_close(zv_log* log) noexcept {
    delete log;
}

} // namespace zv
