#pragma once

#include "engine/dsp/effects/smoothing.h"
#include "engine/dsp/mix/beat_schedule.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zv::dsp {

/// The click that we synthesise when the producer sends none: a short blip, higher on the first beat of a bar.
class Metronome {
public:
    /// How many samples of each pitch are kept for the next click: a whole click of 30 ms at 48 kHz, and its
    /// sample at the end. At higher rates the samples after these are worked out each time.
    static constexpr std::size_t kKeptClickSamples = 1441;

    Metronome();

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

    /// A click's samples from its beat on, as far as they were worked out at the rate kept: every click of a pitch
    /// is the same samples, each an exponential and a cosine that cost some 150 instructions.
    struct Pitch {
        double hertz = 0;
        std::array<float, kKeptClickSamples> samples{};
        std::size_t kept = 0;
    };
    /// Apart from the mix's record, whose members every cycle reads where they lie: only a block in which a click
    /// rings reads these.
    struct Kept {
        std::array<Pitch, 2> pitches;
        std::size_t sounding = 0; ///< The pitch of the click that rings.
        double rate = 0;
    };

    std::optional<unsigned> samplesSinceBeat_;
    std::unique_ptr<Kept> kept_;
};

} // namespace zv::dsp
