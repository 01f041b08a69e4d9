#pragma once

#include "engine/dsp/effects/smoothing.h"
#include "engine/dsp/mix/beat_schedule.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zv::dsp {

/// The click that we synthesise when the producer sends none: a short blip, higher on the first beat of a bar.
class Metronome {
public:
    /// Fills `click`, whose first sample lies at `position` of the backing track (negative while that is not
    /// running). Returns how many clicks began.
    unsigned render(const Block& block, const BeatSchedule& schedule, std::int64_t position,
                    std::span<float> click) noexcept;

    /// Whether `render` would only fill `frames` samples from `position` on with positive zeros, and leave the
    /// metronome as it was: between two clicks.
    [[nodiscard]] bool restsThrough(const BeatSchedule& schedule, std::int64_t position,
                                    std::size_t frames) const noexcept;

private:
    [[nodiscard]] static std::optional<Beat> firstBeatOf(const BeatSchedule& schedule, std::int64_t position,
                                                         std::size_t frames) noexcept;
    [[nodiscard]] bool restsBefore(const std::optional<Beat>& beat, std::int64_t position,
                                   std::size_t frames) const noexcept;
    float nextSample(double rate) noexcept;

    std::optional<unsigned> samplesSinceBeat_;
    double hertz_ = 0;
};

} // namespace zv::dsp
