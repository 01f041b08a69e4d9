#pragma once

#include "engine/dsp/effects/biquad.h"
#include "engine/dsp/effects/delay_line.h"
#include "engine/dsp/effects/reverb_tank.h"
#include "engine/dsp/effects/smoothing.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace zv::dsp {

/// Pre-delay, early reflections, a tank and a low cut.
/// To change the room a second tank fills unheard for 150 ms and then takes over, so a tail is never cut.
class Reverb {
public:
    /// `build` is that of the tanks' loops.
    explicit Reverb(double rate, LoopBuild build = widestLoopBuild());

    /// `tail` is as long as `send`. True when the reverb rests in silence, which gives +0 in every sample of the tail;
    /// a tail that holds that already (`tailHoldsSilence`) is then left untouched. False says nothing of the tail. A
    /// send known to be silent (`sendIsSilent`) is not looked at while the reverb rests.
    bool process(const Block& block, std::span<const float> send, std::span<Stereo> tail, bool tailHoldsSilence = false,
                 bool sendIsSilent = false) noexcept;

private:
    void followDecay(const Block& block) noexcept;
    void followType(const Block& block) noexcept;
    void followPreDelay(const Block& block) noexcept;
    [[nodiscard]] bool isSilent() const noexcept;
    /// The early level, when it, the pre-delay and the room all stay where they are for the whole block.
    [[nodiscard]] std::optional<float> restingEarlyLevel() noexcept;
    void processResting(float earlyLevel, std::span<const float> send, std::span<Stereo> tail) noexcept;
    /// The early reflections of a stretch of `processResting`, once its input has gone into the pre-delay's line.
    void earlyReflectionsAfterPushes(float earlyLevel, std::span<Stereo> stretch) const noexcept;
    [[nodiscard]] std::size_t samplesIn(double milliseconds) const noexcept;

    /// The input from `later` samples before the pre-delay point.
    [[nodiscard]] float preDelayed(std::size_t later) const noexcept;
    void advancePreDelayFade() noexcept;
    Stereo earlyReflections() noexcept;
    Stereo lateReverberation(float input) noexcept;

    double rate_;
    float preDelayFadeStep_;
    float earlyStep_;
    float takeOverStep_;

    DelayLine input_;
    std::size_t preDelay_ = 1;
    std::optional<std::size_t> nextPreDelay_;
    float preDelayFade_ = 0;
    SnappedControl preDelayControl_;

    std::array<std::size_t, 4> earlyTaps_{};
    Ramp earlyLevel_;

    float timeControl_ = 0;
    float dampingControl_ = 0;
    ReverbTank::Decay decay_;
    ReverbTank heard_;
    ReverbTank next_;
    std::optional<float> takeOver_; ///< The weight of `next_`; below 0 while it fills.

    LowCut lowCut_{Param::rv_lo, 25}; // 20 to 500 Hz
};

} // namespace zv::dsp
