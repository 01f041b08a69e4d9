#pragma once

/// What another process has used so far, for benchmarks.

#include "os/files.h"

#include <ctime>
#include <string>

namespace zv::test {

[[nodiscard]] inline double cpuSecondsOf(pid_t process) {
    clockid_t clock{};
    timespec used{};
    clock_getcpuclockid(process, &clock);
    clock_gettime(clock, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

[[nodiscard]] inline double peakMegabytesOf(pid_t process) {
    constexpr std::string_view kLabel = "VmHWM:";
    const std::string status = os::readFile("/proc/" + std::to_string(process) + "/status").value();
    return std::stod(status.substr(status.find(kLabel) + kLabel.size())) * 1024 / 1e6;
}

} // namespace zv::test
