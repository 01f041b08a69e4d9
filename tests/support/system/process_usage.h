#pragma once

/// What another process has used so far, for benchmarks.

#include "os/files.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zv::test {

[[nodiscard]] inline double cpuSecondsOf(pid_t process) {
    clockid_t clock{};
    timespec used{};
    clock_getcpuclockid(process, &clock);
    clock_gettime(clock, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

/// What one thread, or the threads of one name, used so far.
struct ThreadUse {
    double cpuSeconds = 0;
    /// The times that it was given a processor: each wake-up from a wait, and each return after being preempted.
    double runs = 0;
    /// Ready to run but waiting for a processor: the scheduler's latency, summed over the runs.
    double waitingSeconds = 0;
    /// Of the runs, those after the scheduler took the processor from it while it still had work.
    double preemptions = 0;
    /// The times that it was moved to another processor than the one it last ran on.
    double migrations = 0;

    ThreadUse& operator-=(const ThreadUse& earlier) {
        cpuSeconds -= earlier.cpuSeconds;
        runs -= earlier.runs;
        waitingSeconds -= earlier.waitingSeconds;
        preemptions -= earlier.preemptions;
        migrations -= earlier.migrations;
        return *this;
    }
    ThreadUse& operator+=(const ThreadUse& other) {
        cpuSeconds += other.cpuSeconds;
        runs += other.runs;
        waitingSeconds += other.waitingSeconds;
        preemptions += other.preemptions;
        migrations += other.migrations;
        return *this;
    }
};

/// A count of /proc/PID/task/TID/sched, as in "se.nr_migrations"; 0 where the kernel does not keep it.
[[nodiscard]] inline double schedulerCountOf(const std::string& sched, std::string_view label) {
    const std::size_t at = sched.find("\n" + std::string(label));
    if (at == std::string::npos) return 0;
    const std::size_t colon = sched.find(':', at);
    return colon == std::string::npos ? 0 : std::strtod(sched.c_str() + colon + 1, nullptr);
}

/// The use of each of a process's threads so far, by thread name; threads of one name add up.
[[nodiscard]] inline std::map<std::string, ThreadUse> threadUseOf(pid_t process) {
    std::map<std::string, ThreadUse> uses;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const auto name = os::readFile(task.path() / "comm");
        // Nanoseconds on the processor, nanoseconds waiting for one, and the times that it ran.
        const auto schedule = os::readFile(task.path() / "schedstat");
        if (!name || !schedule) continue;
        ThreadUse& use = uses[name->substr(0, name->find('\n'))];
        char* end = nullptr;
        use.cpuSeconds += std::strtod(schedule->c_str(), &end) / 1e9;
        use.waitingSeconds += std::strtod(end, &end) / 1e9;
        use.runs += std::strtod(end, nullptr);
        if (const auto sched = os::readFile(task.path() / "sched")) {
            use.preemptions += schedulerCountOf(*sched, "nr_involuntary_switches");
            use.migrations += schedulerCountOf(*sched, "se.nr_migrations");
        }
    }
    return uses;
}

/// The CPU seconds of each of a process's threads so far, by thread name; threads of one name add up.
[[nodiscard]] inline std::map<std::string, double> threadCpuSecondsOf(pid_t process) {
    std::map<std::string, double> seconds;
    for (const auto& [thread, use] : threadUseOf(process)) seconds[thread] = use.cpuSeconds;
    return seconds;
}

/// The times that all of a process's threads were given a processor so far.
[[nodiscard]] inline double runsOf(pid_t process) {
    double runs = 0;
    for (const auto& [thread, use] : threadUseOf(process)) runs += use.runs;
    return runs;
}

/// User and system time as /proc/PID/stat has it, which is what top and ps show.
[[nodiscard]] inline double statCpuSecondsOf(pid_t process) {
    const std::string stat = os::readFile("/proc/" + std::to_string(process) + "/stat").value();
    // The name in parentheses may hold spaces; the fields after it are counted from the state, the third.
    const char* field = stat.c_str() + stat.rfind(')') + 2;
    constexpr int kUserTime = 14;
    for (int number = 3; number < kUserTime; ++number) field = std::strchr(field, ' ') + 1;
    char* end = nullptr;
    const double user = std::strtod(field, &end);
    const double system = std::strtod(end, nullptr);
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// A figure of /proc/PID/status or /proc/PID/smaps_rollup, as in "Threads:" or "Pss:".
[[nodiscard]] inline double procFigureOf(pid_t process, const std::string& file, std::string_view label) {
    const std::string text = os::readFile("/proc/" + std::to_string(process) + "/" + file).value();
    const std::size_t at = text.find("\n" + std::string(label));
    if (at == std::string::npos) throw std::runtime_error("no " + std::string(label) + " in " + file);
    return std::strtod(text.c_str() + at + 1 + label.size(), nullptr);
}

/// Its share of the memory that it shares with other processes, plus its own: what it costs the machine.
[[nodiscard]] inline double pssMegabytesOf(pid_t process) {
    return procFigureOf(process, "smaps_rollup", "Pss:") * 1024 / 1e6;
}

/// Its private memory that no file backs: what a leak makes grow, whatever other processes map.
[[nodiscard]] inline double anonymousMegabytesOf(pid_t process) {
    return procFigureOf(process, "smaps_rollup", "Anonymous:") * 1024 / 1e6;
}

[[nodiscard]] inline double megabytesOf(pid_t process) {
    return procFigureOf(process, "status", "VmRSS:") * 1024 / 1e6;
}

[[nodiscard]] inline int threadCountOf(pid_t process) {
    return static_cast<int>(procFigureOf(process, "status", "Threads:"));
}

[[nodiscard]] inline int descriptorCountOf(pid_t process) {
    int count = 0;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        ++count;
    }
    return count;
}

/// The machine's load average over the last minute, which every processor figure should name; -1 when unknown.
[[nodiscard]] inline double loadAverage() {
    const auto text = os::readFile("/proc/loadavg");
    return text ? std::strtod(text->c_str(), nullptr) : -1;
}

/// The time of all the machine's processors so far, from /proc/stat, in seconds.
struct MachineTime {
    double busy = 0;  ///< Running anything: user, system and interrupts, guests included.
    double steal = 0; ///< Taken by the host for other machines while this one had work, on a virtual machine.
    double all = 0;   ///< Busy, idle, waiting and stolen together.
    int processors = 0;
};

/// One processor's line of /proc/stat, or the line of all of them, from just after its name.
[[nodiscard]] inline MachineTime processorTimeFrom(const char* at) {
    // user nice system idle iowait irq softirq steal, then guest time, which user time holds already.
    constexpr int kFields = 8;
    double field[kFields] = {};
    for (double& value : field) {
        char* end = nullptr;
        value = std::strtod(at, &end);
        at = end;
    }
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const auto [user, nice, system, idle, waiting, interrupts, softInterrupts, steal] = std::to_array(field);
    return {.busy = (user + nice + system + interrupts + softInterrupts) / tick,
            .steal = steal / tick,
            .all = (user + nice + system + idle + waiting + interrupts + softInterrupts + steal) / tick,
            .processors = 1};
}

[[nodiscard]] inline MachineTime machineTime() {
    const std::string stat = os::readFile("/proc/stat").value_or("");
    if (!stat.starts_with("cpu ")) return {};
    MachineTime time = processorTimeFrom(stat.c_str() + 4);
    time.processors = 0;
    for (std::size_t line = stat.find("\ncpu"); line != std::string::npos; line = stat.find("\ncpu", line + 1)) {
        ++time.processors;
    }
    return time;
}

/// The time so far of the processors that this process may run on, which the programs that it starts inherit: what
/// a row measured on them had of them, its own work and anything else that ran there.
[[nodiscard]] inline MachineTime givenProcessorsTime() {
    cpu_set_t given;
    CPU_ZERO(&given);
    if (::sched_getaffinity(0, sizeof given, &given) != 0) return {};
    const std::string stat = os::readFile("/proc/stat").value_or("");
    MachineTime time;
    for (std::size_t line = stat.find("\ncpu"); line != std::string::npos; line = stat.find("\ncpu", line + 1)) {
        char* end = nullptr;
        const long processor = std::strtol(stat.c_str() + line + 4, &end, 10);
        if (end == stat.c_str() + line + 4 || processor < 0 || processor >= CPU_SETSIZE ||
            !CPU_ISSET(processor, &given))
            continue;
        const MachineTime one = processorTimeFrom(end);
        time.busy += one.busy;
        time.steal += one.steal;
        time.all += one.all;
        ++time.processors;
    }
    return time;
}

/// The processors given to a row and how busy they were between two readings of them, as a share of all of them.
struct GivenProcessors {
    int count = 0;
    double percentBusy = 0;
};

[[nodiscard]] inline GivenProcessors givenProcessorsBetween(const MachineTime& before, const MachineTime& after) {
    // The kernel's idle and waiting counts of a processor that sleeps without its tick may step back by a little
    // between two readings, so the span is at least what the processors were counted busy and stolen in it.
    const double all = std::max(after.all - before.all, after.busy - before.busy + after.steal - before.steal);
    return {after.processors, all > 0 ? 100 * (after.busy - before.busy) / all : 0};
}

[[nodiscard]] inline double peakMegabytesOf(pid_t process) {
    constexpr std::string_view kLabel = "VmHWM:";
    const std::string status = os::readFile("/proc/" + std::to_string(process) + "/status").value();
    return std::stod(status.substr(status.find(kLabel) + kLabel.size())) * 1024 / 1e6;
}

} // namespace zv::test
