#include "ui/kit/effects/fx_law.h"

#include "ui/kit/design/control_laws.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zv {
namespace {

/// Far enough from 0 for a preset to tell it from "off".
constexpr double kLeastOnPosition = 0.002;

} // namespace

FxLaw FxLaw::of(const QString& key) {
    using enum Unit;
    using enum Taper;
    constexpr FxLaw kGain{decibels, -12, 12};
    constexpr FxLaw kWidth{q, 0.3, 4, exponential};
    constexpr FxLaw kTreble{hertz, 1000, 16000, exponential};
    static const std::map<QString, FxLaw> laws{
        {"rv_decay", {milliseconds, 300, 6000, exponential}},
        {"rv_pre", {milliseconds, 0, 120}},
        {"rv_lo", {hertz, 20, 500, exponential, Zero::off}},
        {"rv_hi", kTreble},
        {"dl_fb", {percent, 0, 90}},
        {"dl_lo", {hertz, 20, 1000, exponential, Zero::off}},
        {"dl_hi", kTreble},
        {"eq_hp_f", {hertz, 20, 400, exponential, Zero::off}},
        {"eq_lo_f", {hertz, 40, 800, exponential}},
        {"eq_mid_f", {hertz, 200, 5000, exponential}},
        {"eq_hi_f", kTreble},
        {"eq_lo_g", kGain},
        {"eq_mid_g", kGain},
        {"eq_hi_g", kGain},
        {"eq_lo_q", kWidth},
        {"eq_mid_q", kWidth},
        {"eq_hi_q", kWidth},
        {"cp_att", {milliseconds, 0.5, 50, exponential}},
        {"cp_rel", {milliseconds, 30, 600, exponential}},
        {"cp_ratio", {ratio, 1.5, 10, exponential, Zero::automatic}},
        {"cp_mk", {decibels, -6, 24}},
    };
    const auto found = laws.find(key);
    return found == laws.end() ? FxLaw{} : found->second;
}

double FxLaw::value(double position) const {
    const double along = clampUnit(position);
    return taper == Taper::linear ? std::lerp(lowest, highest, along) : lowest * std::pow(highest / lowest, along);
}

double FxLaw::position(double value) const {
    const double along = taper == Taper::linear ? (value - lowest) / (highest - lowest)
                                                : std::log(value / lowest) / std::log(highest / lowest);
    return std::max(clampUnit(along), zero == Zero::lowest ? 0 : kLeastOnPosition);
}

} // namespace zv
