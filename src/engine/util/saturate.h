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

/// Rounds half away from zero, then saturates: what `std::round` gives, without a call into the maths library, whose
/// code a block of the card would otherwise touch for the one or two roundings that it makes.
template <std::integral To>
constexpr To saturatingRound(double value) noexcept {
    // From 2^52 on every double is whole, as are the infinities; a NaN saturates to 0 either way.
    constexpr double kWholeFrom = 0x1p52;
    if (!(value < kWholeFrom && value > -kWholeFrom)) return saturatingCast<To>(value);
    // The whole part and what is left, both exact: the two lie within a factor of two of each other, or the whole
    // part is 0.
    const auto whole = static_cast<double>(static_cast<std::int64_t>(value));
    const double rest = value - whole;
    return saturatingCast<To>(rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole);
}

/// `later - earlier` of two positions that wrap at 2^64.
constexpr std::int64_t signedDistance(std::uint64_t later, std::uint64_t earlier) noexcept {
    return static_cast<std::int64_t>(later - earlier);
}

} // namespace zv
