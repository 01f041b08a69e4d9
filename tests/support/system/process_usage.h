#pragma once

/// What another process has used so far, for benchmarks.

#include "os/files.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

namespace zv::test {

[[nodiscard]] inline double cpuSecondsOf(pid_t process) {
    clockid_t clock{};
    timespec used{};
    clock_getcpuclockid(process, &clock);
    clock_gettime(clock, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

/// The CPU seconds of each of a process's threads so far, by thread name; threads of one name add up.
[[nodiscard]] inline std::map<std::string, double> threadCpuSecondsOf(pid_t process) {
    std::map<std::string, double> seconds;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const auto name = os::readFile(task.path() / "comm");
        const auto schedule = os::readFile(task.path() / "schedstat"); // nanoseconds on the processor first
        if (!name || !schedule) continue;
        const std::string thread = name->substr(0, name->find('\n'));
        seconds[thread] += std::strtod(schedule->c_str(), nullptr) / 1e9;
    }
    return seconds;
}

[[nodiscard]] inline double peakMegabytesOf(pid_t process) {
    constexpr std::string_view kLabel = "VmHWM:";
    const std::string status = os::readFile("/proc/" + std::to_string(process) + "/status").value();
    return std::stod(status.substr(status.find(kLabel) + kLabel.size())) * 1024 / 1e6;
}

} // namespace zv::test
