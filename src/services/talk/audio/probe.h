#pragma once

/// A process-wide trace of talk blocks, for measuring: each line holds the host time, the direction, and how
/// strong 1000 Hz and 2500 Hz are in the block. Any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

namespace zv {

/// Starts a new trace. 0, or -1 when the file cannot be opened.
int zvt_probe_open(const std::filesystem::path& path);
/// Traces a block of 480 samples, if a trace is open.
void zvt_probe_block(bool push, const float* block);

/// Writes a magnitude as "%.5f" would in the C locale, from `at` and at most up to `end`; gives the end of what it
/// wrote.
char* writeMagnitude(char* at, char* end, double value);
/// Writes a reading of the host clock in nanoseconds as "%.6f" writes the seconds that `os::monotonicSeconds` gives
/// for it, likewise.
char* writeTime(char* at, char* end, std::uint64_t nanoseconds);

/// The amplitude of one frequency in samples at 48 kHz.
[[nodiscard]] double toneMagnitude(std::span<const float> samples, double hertz);
/// Those of two frequencies, the same as `toneMagnitude` gives for each.
[[nodiscard]] std::array<double, 2> toneMagnitudes(std::span<const float> samples, double first, double second);

} // namespace zv
