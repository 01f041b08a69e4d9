#pragma once

/// Dates are seconds since 1970 in memory. The service also sends RFC 3339, and our own files count from 2001.

#include <QString>
#include <optional>

namespace zv {

inline constexpr double kSecondsFrom1970To2001 = 978'307'200;

[[nodiscard]] constexpr double toSecondsSince2001(double secondsSince1970) {
    return secondsSince1970 - kSecondsFrom1970To2001;
}
[[nodiscard]] constexpr double fromSecondsSince2001(double secondsSince2001) {
    return secondsSince2001 + kSecondsFrom1970To2001;
}

/// "2026-01-31T12:00:00Z", with an optional fraction, and "Z" or an offset such as "+03:00".
[[nodiscard]] std::optional<double> parseRfc3339(const QString& text);

enum class DatePrecision { seconds, milliseconds };

/// In UTC, ending in "Z". Dates outside the years 1 to 9999 are held to them.
[[nodiscard]] QString formatRfc3339(double secondsSince1970, DatePrecision precision = DatePrecision::seconds);

} // namespace zv
