#pragma once

/// Test tones, and measurements of what became of them.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace zv::test {

using Samples = std::vector<float>;

/// A cosine whose phase is 0 at frame 0, from frame `first` on.
[[nodiscard]] Samples tone(double hertz, double amplitude, double rate, std::size_t frames, double first = 0);

/// The amplitude and phase of one frequency in a signal that begins at frame `first`.
[[nodiscard]] std::complex<double> toneIn(std::span<const float> signal, double hertz, double rate, double first = 0);

[[nodiscard]] Samples interleaved(std::span<const float> left, std::span<const float> right);
/// Side 0 is the left one.
[[nodiscard]] Samples sideOf(std::span<const float> stereo, std::size_t side);

[[nodiscard]] double peakOf(std::span<const float> signal);
[[nodiscard]] std::size_t peakPosition(std::span<const float> signal);
[[nodiscard]] double rmsOf(std::span<const float> signal);
[[nodiscard]] double decibels(double gain);

} // namespace zv::test
