#pragma once

/// Arithmetic that stays defined for any number a peer may send.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace zv {

/// Truncates towards zero, stops at the limits of `To`, and turns NaN into 0.
template <std::integral To>
constexpr To saturatingCast(std::floating_point auto value) noexcept {
    using Limits = std::numeric_limits<To>;
    if (value != value) return 0;
    if (value <= static_cast<decltype(value)>(Limits::min())) return Limits::min();
    if (value >= static_cast<decltype(value)>(Limits::max())) return Limits::max();
    return static_cast<To>(value);
}

template <std::integral To>
constexpr To saturatingCast(std::integral auto value) noexcept {
    using Limits = std::numeric_limits<To>;
    if (std::cmp_less(value, Limits::min())) return Limits::min();
    if (std::cmp_greater(value, Limits::max())) return Limits::max();
    return static_cast<To>(value);
}

/// Rounds half away from zero, then saturates: `saturatingCast<To>(std::round(value))` for every value, worked out here
/// rather than in the C library, whose `round` the card's cycle would otherwise call through a slot on a page of the
/// library's code of its own, found cold after each sleep.
template <std::integral To>
To saturatingRound(double value) noexcept {
    // From 2^52 up every double is whole; infinities and NaN go to the cast as they are.
    if (!(std::abs(value) < 0x1p52)) return saturatingCast<To>(value);
    // Exact below 2^52: the truncation, the fraction left and a step of one from the whole number.
    const double whole = static_cast<double>(static_cast<std::int64_t>(value));
    const double fraction = value - whole;
    return saturatingCast<To>(fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole);
}

/// `later - earlier` of two positions that wrap at 2^64.
constexpr std::int64_t signedDistance(std::uint64_t later, std::uint64_t earlier) noexcept {
    return static_cast<std::int64_t>(later - earlier);
}

} // namespace zv
