#pragma once

/// The system's clocks. Reading one takes no lock, so the audio callback may.

#include <cstdint>

namespace zv::os {

inline constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

/// Host time: never steps, stands still during system sleep, and is the time base of the audio graph.
[[nodiscard]] std::uint64_t monotonicNanoseconds() noexcept;
[[nodiscard]] double monotonicSeconds() noexcept;

/// Like `monotonicSeconds`, but goes on counting during system sleep.
[[nodiscard]] double continuousSeconds() noexcept;

/// Calendar time in seconds since 1970; may step either way.
[[nodiscard]] double unixSeconds() noexcept;

/// Processor time used by the calling thread, and by the whole process.
[[nodiscard]] double threadCpuSeconds() noexcept;
[[nodiscard]] double processCpuSeconds() noexcept;

/// Never returns early, signals notwithstanding. A time that is not positive returns at once.
void sleepSeconds(double seconds) noexcept;
void sleepUntilNanoseconds(std::uint64_t monotonicDeadline) noexcept;

} // namespace zv::os
