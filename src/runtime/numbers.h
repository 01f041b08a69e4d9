#pragma once

/// Numbers from outside: strict parsing, and conversions that cannot overflow.

#include <QStringView>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace zv {

/// Truncates toward zero and stops at the type's limits; NaN gives 0.
template <std::integral Integer = std::int64_t>
[[nodiscard]] constexpr Integer saturate(double value) noexcept {
    using Limits = std::numeric_limits<Integer>;
    if (value != value) return 0;
    if (value <= static_cast<double>(Limits::min())) return Limits::min();
    if (value >= static_cast<double>(Limits::max())) return Limits::max();
    return static_cast<Integer>(value);
}

/// Rounds half away from zero, then saturates.
template <std::integral Integer = std::int64_t>
[[nodiscard]] Integer saturateRounded(double value) noexcept {
    return saturate<Integer>(std::round(value));
}

/// Truncates toward zero; none when the value is not finite or does not fit.
template <std::integral Integer = std::int64_t>
[[nodiscard]] std::optional<Integer> truncateIfFits(double value) noexcept {
    using Limits = std::numeric_limits<Integer>;
    const double whole = std::trunc(value);
    if (!(whole >= static_cast<double>(Limits::min()) && whole < std::ldexp(1.0, Limits::digits))) return std::nullopt;
    return static_cast<Integer>(whole);
}

/// An optional sign and ASCII digits, nothing else; none on overflow.
[[nodiscard]] std::optional<std::int64_t> parseInteger(QStringView text);
[[nodiscard]] std::optional<std::uint64_t> parseUnsigned(QStringView text);
[[nodiscard]] std::optional<int> parseInt32(QStringView text);

/// The whole text as a number in the C locale, without spaces. "inf", "nan" and overflow give non-finite values.
[[nodiscard]] std::optional<double> parseReal(QStringView text);
[[nodiscard]] std::optional<double> parseFiniteReal(QStringView text);

} // namespace zv
