#include "engine/device/talk_callbacks.h"

#include "engine/util/saturate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zv {
namespace {

constexpr double kToneHz = 440;
constexpr double kToneAmplitude = 0.1;
constexpr std::uint64_t kToneSamples = kTalkRate / 2;
constexpr std::uint64_t kToneEverySamples = 3 * kToneSamples;

} // namespace

TalkPull TalkTestPair::pull() {
    return [this](std::span<float, kTalkBlockSamples> block) {
        for (float& sample : block) {
            const std::uint64_t at = samplesPulled_++ % kToneEverySamples;
            const double phase = 2 * std::numbers::pi * kToneHz * static_cast<double>(at) / kTalkRate;
            sample = at < kToneSamples ? static_cast<float>(kToneAmplitude * std::sin(phase)) : 0;
        }
        return true;
    };
}

TalkPush TalkTestPair::push() {
    return [this](std::span<const float, kTalkBlockSamples> block) {
        for (const float sample : block) {
            runningPeak_ = std::max(runningPeak_, saturatingCast<std::uint32_t>(std::abs(sample) * 1e6));
        }
        samplesMeasured_ += block.size();
        if (samplesMeasured_ < kTalkRate) return;
        samplesMeasured_ = 0;
        publishedPeak_ = std::exchange(runningPeak_, 0);
    };
}

} // namespace zv
