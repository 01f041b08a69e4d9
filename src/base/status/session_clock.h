#pragma once

#include <QString>

#include <optional>

namespace zv {

/// How long the session has run, counted from the first moment when both sides were online. It never stops.
struct ZVSessionClock {
    std::optional<double> since;

    /// Returns `seconds(now)`.
    std::optional<int> feed(bool bothOnline, double now);

    /// Whole seconds; none before the start.
    [[nodiscard]] std::optional<int> seconds(double now) const;

    /// "1:01:01"
    [[nodiscard]] static QString text(int seconds);
    [[nodiscard]] static std::optional<QString> display(std::optional<int> shown);

    bool operator==(const ZVSessionClock&) const = default;
};

} // namespace zv
