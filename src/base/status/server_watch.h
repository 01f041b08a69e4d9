#pragma once

#include <algorithm>
#include <optional>

namespace zv {

/// Calls the server down only once the hub has been lost for a while and the engine is not alive either.
class ZVServerWatch {
public:
    static constexpr double delaySeconds = 3;

    /// Returns `down()`.
    bool feed(bool hubLost, bool engineAlive, double now) {
        since_ = hubLost && !engineAlive ? std::optional(since_.value_or(now)) : std::nullopt;
        down_ = since_ && (down_ || now - *since_ >= delaySeconds);
        return down_;
    }

    [[nodiscard]] bool down() const { return down_; }

    /// Seconds until `down()`; none when nothing is being waited for.
    [[nodiscard]] std::optional<double> remaining(double now) const {
        if (down_ || !since_) return std::nullopt;
        return std::max(0.0, *since_ + delaySeconds - now);
    }

    bool operator==(const ZVServerWatch&) const = default;

private:
    std::optional<double> since_;
    bool down_ = false;
};

} // namespace zv
