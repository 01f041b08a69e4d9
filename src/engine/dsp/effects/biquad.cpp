#include "engine/dsp/effects/biquad.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::dsp {
namespace {

constexpr double kHighestRelativeFrequency = 0.45;
constexpr double kButterworthQ = std::numbers::sqrt2 / 2;
constexpr double kSilentState = 1e-24;
constexpr double kTransparentWithin = 1e-6;
constexpr double kLowestCutHz = 20;

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

BiquadCoefficients lowShelf(double amplitude, double cosine, double alpha) noexcept {
    const double above = amplitude + 1;
    const double below = amplitude - 1;
    const double slope = 2 * std::sqrt(amplitude) * alpha;
    return normalised(amplitude * (above - below * cosine + slope), 2 * amplitude * (below - above * cosine),
                      amplitude * (above - below * cosine - slope), above + below * cosine + slope,
                      -2 * (below + above * cosine), above + below * cosine - slope);
}

/// A low shelf mirrored about a quarter of the rate.
BiquadCoefficients highShelf(double amplitude, double cosine, double alpha) noexcept {
    const BiquadCoefficients low = lowShelf(amplitude, -cosine, alpha);
    return {low.b0, -low.b1, low.b2, -low.a1, low.a2};
}

} // namespace

BiquadCoefficients eq_coef(FilterShape shape, double hertz, double gainDb, double q, double rate) noexcept {
    const double omega = 2 * std::numbers::pi * std::max(std::min(hertz, kHighestRelativeFrequency * rate), 1.0) / rate;
    const double cosine = std::cos(omega);
    const double alpha = std::sin(omega) / (2 * (shape == FilterShape::highPass ? kButterworthQ : q));
    const double amplitude = std::pow(10, gainDb / 40);
    switch (shape) {
    case FilterShape::lowShelf: return lowShelf(amplitude, cosine, alpha);
    case FilterShape::highShelf: return highShelf(amplitude, cosine, alpha);
    case FilterShape::peaking:
        return normalised(1 + alpha * amplitude, -2 * cosine, 1 - alpha * amplitude, 1 + alpha / amplitude, -2 * cosine,
                          1 - alpha / amplitude);
    case FilterShape::highPass:
        return normalised((1 + cosine) / 2, -(1 + cosine), (1 + cosine) / 2, 1 + alpha, -2 * cosine, 1 - alpha);
    }
    return {};
}

void Biquad::jumpTo(const BiquadCoefficients& coefficients) noexcept {
    now_ = target_ = coefficients;
    gliding_ = false;
}

void Biquad::glideTo(const BiquadCoefficients& coefficients, std::size_t frames) noexcept {
    const auto perSample = [frames](double from, double to) { return (to - from) / static_cast<double>(frames); };
    target_ = coefficients;
    delta_ = {perSample(now_.b0, target_.b0), perSample(now_.b1, target_.b1), perSample(now_.b2, target_.b2),
              perSample(now_.a1, target_.a1), perSample(now_.a2, target_.a2)};
    gliding_ = true;
}

void Biquad::advance() noexcept {
    now_ = {now_.b0 + delta_.b0, now_.b1 + delta_.b1, now_.b2 + delta_.b2, now_.a1 + delta_.a1, now_.a2 + delta_.a2};
}

ZV_CYCLE_CODE void Biquad::passBy(Stereo input) noexcept {
    history_[0] = {input.left, history_[0].x1, input.left, history_[0].x1};
    history_[1] = {input.right, history_[1].x1, input.right, history_[1].x1};
}

ZV_CYCLE_CODE void Biquad::endBlock() noexcept {
    jumpTo(target_);
    // Both together: zeroing one of the two would kick the filter and keep it ringing for ever.
    for (History& past : history_) {
        if (std::abs(past.y1) < kSilentState && std::abs(past.y2) < kSilentState) past.y1 = past.y2 = 0;
    }
}

bool Biquad::isSilent() const noexcept {
    return std::ranges::all_of(
        history_, [](const History& past) { return past.x1 == 0 && past.x2 == 0 && past.y1 == 0 && past.y2 == 0; });
}

bool Biquad::isTransparent() const noexcept {
    return std::ranges::all_of(history_, [](const History& past) {
        return std::abs(past.y1 - past.x1) <= kTransparentWithin && std::abs(past.y2 - past.x2) <= kTransparentWithin;
    });
}

ZV_CYCLE_CODE void LowCut::beginBlock(const Block& block) noexcept {
    const bool moved = block.follow(control_, param_);
    const bool wasActive = active_;
    active_ = control_ > 0;
    if (!active_ || !moved) return;

    const auto coefficients =
        eq_coef(FilterShape::highPass, exponentialLaw(control_, kLowestCutHz, span_), 0, 0, block.rate);
    if (wasActive) return filter_.glideTo(coefficients, block.frames);
    filter_.forget();
    filter_.jumpTo(coefficients);
}

} // namespace zv::dsp
