#pragma once

#include <algorithm>

/// Clamps that also absorb values which are not numbers, since levels and times arrive unchecked.
namespace zv::meter_math {

/// `value` within `low`...`high`; not a number gives `low`.
constexpr double clamped(double value, double low, double high) {
    return value > low ? std::min(value, high) : low;
}

/// `value` within 0...1; not a number gives 0.
constexpr double unit(double value) {
    return clamped(value, 0, 1);
}

/// `value`, or 0 when it is negative or not a number.
constexpr double nonNegative(double value) {
    return value > 0 ? value : 0;
}

} // namespace zv::meter_math
