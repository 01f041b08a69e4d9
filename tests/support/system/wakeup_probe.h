#pragma once

/// What the machine charges at this moment to wake a thread that has nothing to do, for benchmarks.

#include "os/clock.h"

#include <cstdint>
#include <stop_token>
#include <thread>

namespace zv::test {

/// A thread beside what is measured that sleeps 20 ms at a time with nothing to do: what the machine charges at
/// that moment to wake a thread on an idle processor, in processor time and in lateness. A program that waits on
/// timers spends most of its time in such wake-ups, and this price moves with the machine's load and from hour to
/// hour. It wakes rarely enough that it finds a processor gone idle each time, and costs the machine about a
/// thousandth of a core.
class WakeupProbe {
public:
    struct Cost {
        double processorMicroseconds = 0;
        double lateMicroseconds = 0;
    };

    WakeupProbe() : thread_([this](const std::stop_token& stop) { probe(stop); }) {}

    /// What a wake-up cost on average since the probe began.
    [[nodiscard]] Cost stop() {
        thread_.request_stop();
        thread_.join();
        return cost_;
    }

private:
    static constexpr std::uint64_t kPeriodNanoseconds = os::kNanosecondsPerSecond / 50;

    void probe(const std::stop_token& stop) {
        const double start = os::threadCpuSeconds();
        std::uint64_t late = 0;
        std::uint64_t wakeups = 0;
        for (; !stop.stop_requested(); ++wakeups) {
            const std::uint64_t due = os::monotonicNanoseconds() + kPeriodNanoseconds;
            os::sleepUntilNanoseconds(due);
            late += os::monotonicNanoseconds() - due;
        }
        if (wakeups == 0) return;
        cost_ = {1e6 * (os::threadCpuSeconds() - start) / static_cast<double>(wakeups),
                 static_cast<double>(late) / 1e3 / static_cast<double>(wakeups)};
    }

    Cost cost_;
    std::jthread thread_; // last, so that it ends before what it writes
};

} // namespace zv::test
