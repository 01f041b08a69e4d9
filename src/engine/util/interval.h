#pragma once

#include "engine/util/clock.h"

namespace zv {

/// Paces a chore inside a faster loop. It is due at once, and then never sooner than a period after the last time.
class Interval {
public:
    explicit Interval(double seconds) noexcept : period_(ticksFromSeconds(seconds)) {}

    [[nodiscard]] bool isDue(Ticks now) noexcept {
        if (now < next_) return false;
        next_ = now + period_;
        return true;
    }

private:
    Ticks period_;
    Ticks next_ = 0;
};

} // namespace zv
