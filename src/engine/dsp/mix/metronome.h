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

private:
    float nextSample(double rate) noexcept;

    std::optional<unsigned> samplesSinceBeat_;
    double hertz_ = 0;
};

} // namespace zv::dsp
