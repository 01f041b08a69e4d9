#include "engine/dsp/mix/cue_channel.h"

#include "engine/util/cycle_code.h"

#include <numbers>

namespace zv::dsp {
namespace {

constexpr int kHardLeft = -64;
constexpr int kHardRight = 63;
constexpr double kRampSeconds = 0.005;

} // namespace

Stereo zv_pmix_pan(int position) noexcept {
    constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;
    if (position == 0) return {1, 1};
    if (position <= kHardLeft) return {kSqrt2, 0};
    if (position >= kHardRight) return {0, kSqrt2};
    const double offset = static_cast<double>(position) / (position < 0 ? -kHardLeft : kHardRight);
    const double angle = (offset + 1) * std::numbers::pi / 4;
    return Stereo{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))} * kSqrt2;
}

ZV_CYCLE_CODE void CueChannel::beginBlock(const Block& block, bool anySolo) noexcept {
    step_ = rampStep(kRampSeconds, block.rate);
    if (const int pan = block.whole(panParam_); pan != pan_) {
        pan_ = pan;
        const Stereo gains = zv_pmix_pan(pan);
        left_.aim(gains.left, block);
        right_.aim(gains.right, block);
    }
    const bool isHeard = !block.params.isOn(muteParam_) && (!anySolo || block.params.isOn(soloParam_));
    open_.aim(isHeard ? 1 : 0, block);
}

} // namespace zv::dsp
