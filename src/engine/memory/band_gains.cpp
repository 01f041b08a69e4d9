#include "engine/memory/band_gains.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace zv::memory {
namespace {

constexpr float kSmallestGain = 1e-4F;
constexpr float kLargestGain = 1000;
constexpr float kFlatWithinDb = 0.25F;
constexpr float kInaudibleDb = 0.05F;

/// Keeps a filter's state from decaying into denormals over silence, which would cost the audio thread dearly.
Frame flushed(Frame state) {
    constexpr float kNegligible = 1e-20F;
    return {std::abs(state.left) < kNegligible ? 0 : state.left, std::abs(state.right) < kNegligible ? 0 : state.right};
}

} // namespace

GainMatcher::LowPass::LowPass(double rate, double cutoffHz) {
    const double omega = 2 * std::numbers::pi * std::min(cutoffHz, 0.45 * rate) / rate;
    const double alpha = std::sin(omega) / std::numbers::sqrt2;
    const double a0 = 1 + alpha;
    b0 = static_cast<float>((1 - std::cos(omega)) / 2 / a0);
    b1 = 2 * b0;
    a1 = static_cast<float>(-2 * std::cos(omega) / a0);
    a2 = static_cast<float>((1 - alpha) / a0);
}

Frame GainMatcher::LowPass::process(Frame input) noexcept {
    const Frame output = b0 * input + first;
    first = flushed(b1 * input - a1 * output + second);
    second = b0 * input - a2 * output;
    return output;
}

GainMatcher::GainMatcher(double rate) : splits_{LowPass(rate, 250), LowPass(rate, 1000), LowPass(rate, 4000)} {}

void GainMatcher::set(const std::optional<BandGains>& gains) noexcept {
    const auto isSane = [](float gain) { return gain > kSmallestGain && gain < kLargestGain; };
    gains_ = gains && std::ranges::all_of(*gains, isSane) ? *gains : kUnityGains;
    const BandGains levels = appliedDb();
    const float mean = std::accumulate(levels.begin(), levels.end(), 0.0F) / static_cast<float>(levels.size());

    if (std::ranges::any_of(levels, [&](float level) { return std::abs(level - mean) > kFlatWithinDb; })) {
        kind_ = Kind::fourBands;
        for (LowPass& split : splits_) split.first = split.second = {};
    } else {
        kind_ = std::abs(mean) > kInaudibleDb ? Kind::oneGain : Kind::none;
        gains_.fill(kind_ == Kind::oneGain ? std::pow(10.0F, mean / 20) : 1);
    }
}

Frame GainMatcher::apply(Frame frame) noexcept {
    if (kind_ != Kind::fourBands) return gains_.front() * frame;
    // Each band is taken from what the ones below it have left, so with equal gains they sum to the input.
    Frame output;
    for (std::size_t band = 0; band < splits_.size(); ++band) {
        const Frame low = splits_[band].process(frame);
        output = output + gains_[band] * low;
        frame = frame - low;
    }
    return output + gains_.back() * frame;
}

BandGains GainMatcher::appliedDb() const noexcept {
    BandGains levels{};
    std::ranges::transform(gains_, levels.begin(), [](float gain) { return 20 * std::log10(gain); });
    return levels;
}

} // namespace zv::memory
