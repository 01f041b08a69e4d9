#pragma once

#include "engine/util/range_set.h"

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

/// What the performer heard of a backing track, by its own account: where the track did not arrive in time the
/// performer plays silence, and after such a gap it fades the track back in.
struct HeardTrack {
    std::vector<float> samples; ///< Interleaved, from the first index on.
    zv_rsg unjudged;            ///< Where the fade runs, or silence lies that no one said where.
};

/// How long the performer's card takes to fade the backing track back in after a gap: 15 ms.
[[nodiscard]] constexpr std::uint64_t fadeInFrames(std::uint32_t rate) {
    return rate * std::uint64_t{15} / 1000;
}

/// `silent` are the gaps that the performer named; `unplaced` the stretches that hold gaps it only counted.
[[nodiscard]] HeardTrack heard(const BackingTrack& track, std::uint64_t firstIndex, std::uint64_t frames,
                               std::uint32_t rate, const zv_rsg& silent, const zv_rsg& unplaced);

} // namespace zv::standin
