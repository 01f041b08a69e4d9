#include "engine/dsp/mix/talk_dimmer.h"

#include "engine/util/cycle_code.h"

namespace zv::dsp {
namespace {

constexpr float kTalkThreshold = 0.005623F; // -45 dB
constexpr double kTalkHoldSeconds = 0.4;
constexpr double kEngageSeconds = 0.02;
constexpr double kReleaseSeconds = 0.3;
constexpr float kDeepestDimDb = -40;

/// The positions of "tb": the producer's talk key, or "old" for a producer that does not report one.
enum class TalkKey { old, off, on };
constexpr int kProducerMicOpen = 0;

/// The music's gain at an amount of dim from 0 to 1.
float gainOfDim(float amount) noexcept {
    return amount > 0 ? gainOfDecibels(kDeepestDimDb * amount) : 1;
}

} // namespace

ZV_CYCLE_CODE void TalkDimmer::beginBlock(const Block& block, std::span<const float> talk) noexcept {
    detectTalk(block, talk);
    const bool dims = block.params.isOn(Param::dim_on) && mayDim(block);
    state_.aim(dims ? 1 : 0, block);
    stateStep_ = rampStep(dims ? kEngageSeconds : kReleaseSeconds, block.rate);
    depth_.aim(block.params[Param::dim_db], block);
    depthStep_ = block.levelStep;
}

float TalkDimmer::next() noexcept {
    return gainOfDim(depth_.next(depthStep_) * state_.next(stateStep_));
}

std::optional<float> TalkDimmer::steadyGain() noexcept {
    const std::optional<float> depth = depth_.steady();
    const std::optional<float> state = state_.steady();
    if (!depth || !state) return std::nullopt;
    return gainOfDim(*depth * *state);
}

void TalkDimmer::detectTalk(const Block& block, std::span<const float> talk) noexcept {
    // Every sample, without stopping at the first loud one: then the compiler takes several at once.
    bool isLoud = false;
    for (const float sample : talk) isLoud |= std::abs(sample) > kTalkThreshold;
    holdFrames_ = isLoud ? static_cast<std::size_t>(block.rate * kTalkHoldSeconds)
                         : holdFrames_ - std::min(holdFrames_, block.frames);
    producerTalks_ = isLoud || holdFrames_ > 0;
}

bool TalkDimmer::mayDim(const Block& block) const noexcept {
    switch (static_cast<TalkKey>(block.whole(Param::tb))) {
    case TalkKey::on: return true;
    case TalkKey::off: return producerTalks_ && block.whole(Param::pmic) == kProducerMicOpen;
    case TalkKey::old: break;
    }
    return producerTalks_;
}

} // namespace zv::dsp
