#pragma once

#include "engine/dsp/effects/smoothing.h"

#include <optional>

namespace zv::dsp {

/// The two gains for a pan position from -64 to 63: constant power, and unity in the centre.
[[nodiscard]] Stereo zv_pmix_pan(int position) noexcept;

/// Pan, mute and solo of one of the four things that the performer hears.
class CueChannel {
public:
    CueChannel(Param pan, Param mute, Param solo) noexcept : panParam_(pan), muteParam_(mute), soloParam_(solo) {}

    void beginBlock(const Block& block, bool anySolo) noexcept;

    /// The gains for the next frame.
    Stereo next() noexcept { return Stereo{left_.next(step_), right_.next(step_)} * open_.next(step_); }

    /// The gains that `next` gives for every frame of the block while each has reached its target, else none.
    [[nodiscard]] std::optional<Stereo> steadyGains() noexcept {
        const std::optional<float> left = left_.steady();
        const std::optional<float> right = right_.steady();
        const std::optional<float> open = open_.steady();
        if (!left || !right || !open) return std::nullopt;
        return Stereo{*left, *right} * *open;
    }

    /// Whether every gain rests at 1, so that the channel passes its signal as it is.
    [[nodiscard]] bool restsOpen() const noexcept { return left_.restsAt(1) && right_.restsAt(1) && open_.restsAt(1); }

    /// The part of the latest gains that mute and solo gave.
    [[nodiscard]] float openness() const noexcept { return open_.value(); }

private:
    Param panParam_;
    Param muteParam_;
    Param soloParam_;
    float step_ = 0;
    std::optional<int> pan_;
    Ramp left_;
    Ramp right_;
    Ramp open_;
};

} // namespace zv::dsp
