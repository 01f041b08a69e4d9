#pragma once

#include "engine/dsp/effects/smoothing.h"

#include <cstddef>
#include <optional>
#include <span>

namespace zv::dsp {

/// Turns the music down while the producer talks: quickly in, slowly out.
class TalkDimmer {
public:
    /// `talk` is what the producer says during this block, or nothing for a block of silence.
    void beginBlock(const Block& block, std::span<const float> talk) noexcept;

    /// The music's gain for the next frame.
    float next() noexcept;

    /// The gain that `next` gives for every frame of the block while the dim and its depth have reached their
    /// targets, else none.
    [[nodiscard]] std::optional<float> steadyGain() noexcept;

    /// Whether the music's gain stays 1 for the whole block, with nothing to move.
    [[nodiscard]] bool rests() const noexcept { return state_.restsAt(0) && depth_.value() == depth_.target(); }

    [[nodiscard]] bool producerTalks() const noexcept { return producerTalks_; }
    /// From 0 for the full music to 1 for the full dim.
    [[nodiscard]] float state() const noexcept { return state_.value(); }

private:
    void detectTalk(const Block& block, std::span<const float> talk) noexcept;
    [[nodiscard]] bool mayDim(const Block& block) const noexcept;

    std::size_t holdFrames_ = 0;
    bool producerTalks_ = false;
    Ramp state_;
    Ramp depth_;
    float stateStep_ = 0;
    float depthStep_ = 0;
};

} // namespace zv::dsp
