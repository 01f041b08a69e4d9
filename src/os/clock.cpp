#include "os/clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace zv::os {
namespace {

/// Keeps a deadline within 64 bits of nanoseconds.
constexpr double kLongestSleepSeconds = 1e9;

timespec readClock(clockid_t clock) noexcept {
    timespec now{};
    ::clock_gettime(clock, &now);
    return now;
}

double secondsOn(clockid_t clock) noexcept {
    const timespec now = readClock(clock);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / kNanosecondsPerSecond;
}

} // namespace

std::uint64_t monotonicNanoseconds() noexcept {
    const timespec now = readClock(CLOCK_MONOTONIC);
    return static_cast<std::uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<std::uint64_t>(now.tv_nsec);
}

double monotonicSeconds() noexcept {
    return secondsOn(CLOCK_MONOTONIC);
}

double continuousSeconds() noexcept {
    return secondsOn(CLOCK_BOOTTIME);
}

double unixSeconds() noexcept {
    return secondsOn(CLOCK_REALTIME);
}

double threadCpuSeconds() noexcept {
    return secondsOn(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuSeconds() noexcept {
    return secondsOn(CLOCK_PROCESS_CPUTIME_ID);
}

void sleepSeconds(double seconds) noexcept {
    if (!(seconds > 0)) return;
    const double nanoseconds = std::ceil(std::min(seconds, kLongestSleepSeconds) * kNanosecondsPerSecond);
    sleepUntilNanoseconds(monotonicNanoseconds() + static_cast<std::uint64_t>(nanoseconds));
}

void sleepUntilNanoseconds(std::uint64_t monotonicDeadline) noexcept {
    const timespec deadline{.tv_sec = static_cast<time_t>(monotonicDeadline / kNanosecondsPerSecond),
                            .tv_nsec = static_cast<long>(monotonicDeadline % kNanosecondsPerSecond)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
}

} // namespace zv::os
