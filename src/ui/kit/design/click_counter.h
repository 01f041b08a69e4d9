#pragma once

#include <cmath>
#include <optional>

namespace zv {

/// Turns two clicks that come close enough together into a double click. Times are in seconds.
struct ZVClickCounter {
    double interval = 0.4;
    std::optional<double> last = {};

    /// True when this click completes a double click; a third click starts a new pair.
    bool click(double at) {
        // In whole milliseconds: as doubles, 10.4 - 10.0 is a little more than 0.4.
        // A click dated before the pending one comes after a wrap of the pointer events' clock.
        const bool completes =
            last && at >= *last && std::llround((at - *last) * 1000) <= std::llround(interval * 1000);
        last = completes ? std::nullopt : std::optional(at);
        return completes;
    }

    void cancel() { last.reset(); }
};

} // namespace zv
