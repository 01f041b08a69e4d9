#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace zv::standin {

using StereoSample = std::array<float, 2>;

/// The backing track's frame at a minus index.
using BackingTrack = std::function<StereoSample(std::uint64_t index)>;

/// Two tones under a little noise, in 24 bits. It never repeats, so a misplaced frame cannot pass for the right one.
[[nodiscard]] StereoSample testSignal(std::uint64_t index);

/// Plucked notes and bursts of noise, eight a second at 48 kHz: music enough for the memory to recognise.
[[nodiscard]] StereoSample testSong(std::uint64_t place);

/// Interleaved.
[[nodiscard]] std::vector<float> render(const BackingTrack& track, std::uint64_t firstIndex, std::uint64_t frames);

} // namespace zv::standin
