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

/// Rounds half away from zero, then saturates.
template <std::integral To>
To saturatingRound(double value) noexcept {
    return saturatingCast<To>(std::round(value));
}

/// `later - earlier` of two positions that wrap at 2^64.
constexpr std::int64_t signedDistance(std::uint64_t later, std::uint64_t earlier) noexcept {
    return static_cast<std::int64_t>(later - earlier);
}

} // namespace zv
