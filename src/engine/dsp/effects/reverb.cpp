#include "engine/dsp/effects/reverb.h"

#include "engine/util/cycle_code.h"
#include "engine/util/silence.h"

#include <algorithm>
#include <utility>

namespace zv::dsp {
namespace {

constexpr double kLongestPreDelayMs = 120;
constexpr double kRoomForEarlyTapsMs = 50;
constexpr std::size_t kSpareSamples = 8;
constexpr std::array kEarlyTapsMs = {11.3, 19.7, 29.1, 41.3};
constexpr float kLaterTapLevel = 0.7F;
constexpr std::size_t kRestingStretch = 256;

constexpr double kPreDelayFadeSeconds = 0.03;
constexpr double kEarlyFadeSeconds = 0.05;
constexpr double kFillSeconds = 0.15;
constexpr double kTakeOverSeconds = 0.06;

} // namespace

Reverb::Reverb(double rate, LoopBuild build)
    : rate_(rate),
      preDelayFadeStep_(rampStep(kPreDelayFadeSeconds, rate)),
      earlyStep_(rampStep(kEarlyFadeSeconds, rate)),
      takeOverStep_(rampStep(kTakeOverSeconds, rate)),
      input_(samplesIn(kLongestPreDelayMs) + samplesIn(kRoomForEarlyTapsMs) + kSpareSamples),
      heard_(rate, build),
      next_(rate, build) {
    std::ranges::transform(kEarlyTapsMs, earlyTaps_.begin(), [this](double ms) { return samplesIn(ms); });
}

ZV_CYCLE_CODE bool Reverb::process(const Block& block, std::span<const float> send, std::span<Stereo> tail,
                                   bool tailHoldsSilence, bool sendIsSilent) noexcept {
    followDecay(block);
    followType(block);
    followPreDelay(block);
    lowCut_.beginBlock(block);
    // Silence into a silent reverb gives silence, and leaves it as it was: only the ramps move on.
    const bool silent = isSilent() && (sendIsSilent || zv::isSilent(send));
    if (silent) {
        for (std::size_t i = 0; i < send.size() && earlyLevel_.value() != earlyLevel_.target(); ++i)
            earlyLevel_.next(earlyStep_);
        if (!tailHoldsSilence) std::ranges::fill(tail, Stereo{});
    } else if (const std::optional<float> early = restingEarlyLevel()) {
        processResting(*early, send, tail);
    } else {
        for (std::size_t i = 0; i < send.size(); ++i) {
            input_.push(send[i]);
            advancePreDelayFade();
            tail[i] = lowCut_.process(lateReverberation(preDelayed(0)) + earlyReflections());
        }
    }
    heard_.endBlock();
    next_.endBlock();
    lowCut_.endBlock();
    return silent;
}

ZV_CYCLE_CODE void Reverb::followDecay(const Block& block) noexcept {
    const bool timeMoved = block.follow(timeControl_, Param::rv_decay);
    const bool dampingMoved = block.follow(dampingControl_, Param::rv_hi);
    if (!timeMoved && !dampingMoved) return;
    decay_ = {.seconds = snapv(Param::rv_decay, timeControl_, 1.8, exponentialLaw(timeControl_, 0.3, 20)),
              .dampingHz = snapv(Param::rv_hi, dampingControl_, 6000, exponentialLaw(dampingControl_, 1000, 16))};
    heard_.glideTo(decay_, block);
    if (takeOver_) next_.glideTo(decay_, block);
}

void Reverb::followType(const Block& block) noexcept {
    const ReverbType& type = block.whole(Param::rv_type) == 1 ? kHall : kRoom;
    earlyLevel_.aim(type.earlyLevel, block);
    if (block.first) {
        heard_.rvs_cfg(type, decay_);
    } else if (&type != &heard_.type() && !takeOver_) {
        next_.rvs_cfg(type, decay_);
        takeOver_ = static_cast<float>(-kFillSeconds / kTakeOverSeconds);
    }
}

void Reverb::followPreDelay(const Block& block) noexcept {
    const float control = std::clamp(block.params[Param::rv_pre], 0.0F, 1.0F);
    const std::size_t wanted =
        samplesIn(preDelayControl_.value(Param::rv_pre, control, 20, [&] { return kLongestPreDelayMs * control; })) + 1;
    if (block.first) {
        preDelay_ = wanted;
    } else if (wanted != preDelay_ && !nextPreDelay_) {
        nextPreDelay_ = wanted;
        preDelayFade_ = 0;
    }
}

std::optional<float> Reverb::restingEarlyLevel() noexcept {
    if (nextPreDelay_ || takeOver_) return std::nullopt;
    return earlyLevel_.steady();
}

/// What the loop of `process` does while the pre-delay, the room and the early level stand still.
ZV_CYCLE_CODE void Reverb::processResting(float earlyLevel, std::span<const float> send,
                                          std::span<Stereo> tail) noexcept {
    // A stretch of the input goes into the pre-delay's line at once, and is then read where each of its samples
    // read it: the stretch is short enough that none of its pushes covers what an earlier sample was to read.
    const std::size_t oldest = preDelay_ + (earlyLevel == 0 ? 0 : earlyTaps_.back());
    const std::size_t most = std::min(kRestingStretch, input_.length() - oldest + 1);
    // Written before it is read; the tank then diffuses it where it lies.
    std::array<float, kRestingStretch> delayed;
    for (std::size_t done = 0; done < send.size(); done += most) {
        const std::size_t frames = std::min(most, send.size() - done);
        const std::span<Stereo> stretch = tail.subspan(done, frames);
        input_.pushAll(send.subspan(done, frames));
        input_.agoAfterPushes(preDelay_, std::span(delayed).first(frames));
        if (earlyLevel == 0) {
            std::ranges::fill(stretch, Stereo{});
        } else {
            earlyReflectionsAfterPushes(earlyLevel, stretch);
        }
        // The tank adds itself to the early reflections.
        heard_.run(std::span(delayed).first(frames), stretch);
        lowCut_.process(stretch);
    }
}

// Out of line, with its rows of 4 KB: a room without early reflections, the default, then leaves them out of the
// stack of every stretch, whose rows lie where the echo's lay a moment before, in lines that the cycle has touched.
[[gnu::noinline]] void Reverb::earlyReflectionsAfterPushes(float earlyLevel, std::span<Stereo> stretch) const noexcept {
    // Written before they are read.
    std::array<std::array<float, kRestingStretch>, 4> taps;
    for (std::size_t tap = 0; tap < taps.size(); ++tap) {
        input_.agoAfterPushes(preDelay_ + earlyTaps_[tap], std::span(taps[tap]).first(stretch.size()));
    }
    for (std::size_t i = 0; i < stretch.size(); ++i) {
        const Stereo earlier{taps[0][i], taps[1][i]};
        const Stereo later{taps[2][i], taps[3][i]};
        stretch[i] = (earlier + later * kLaterTapLevel) * earlyLevel;
    }
}

bool Reverb::isSilent() const noexcept {
    return !nextPreDelay_ && !takeOver_ && input_.isSilent() && heard_.isSilent() && lowCut_.isSilent();
}

std::size_t Reverb::samplesIn(double milliseconds) const noexcept {
    return static_cast<std::size_t>(std::lround(milliseconds * rate_ / 1000));
}

float Reverb::preDelayed(std::size_t later) const noexcept {
    const float current = input_.ago(preDelay_ + later);
    return nextPreDelay_ ? crossfade(current, input_.ago(*nextPreDelay_ + later), preDelayFade_) : current;
}

void Reverb::advancePreDelayFade() noexcept {
    if (!nextPreDelay_) return;
    preDelayFade_ = moveToward(preDelayFade_, 1, preDelayFadeStep_);
    if (preDelayFade_ == 1) preDelay_ = *std::exchange(nextPreDelay_, std::nullopt);
}

Stereo Reverb::earlyReflections() noexcept {
    const float level = earlyLevel_.next(earlyStep_);
    if (level == 0) return {};
    const Stereo earlier{preDelayed(earlyTaps_[0]), preDelayed(earlyTaps_[1])};
    const Stereo later{preDelayed(earlyTaps_[2]), preDelayed(earlyTaps_[3])};
    return (earlier + later * kLaterTapLevel) * level;
}

Stereo Reverb::lateReverberation(float input) noexcept {
    const Stereo current = heard_.step(input);
    if (!takeOver_) return current;

    takeOver_ = moveToward(*takeOver_, 1, takeOverStep_);
    const Stereo blended = crossfade(current, next_.step(input), std::max(*takeOver_, 0.0F));
    if (*takeOver_ == 1) {
        std::swap(heard_, next_);
        takeOver_.reset();
    }
    return blended;
}

} // namespace zv::dsp
