#pragma once

#include "ui/kit/meters/meter_math.h"
#include "ui/kit/meters/meter_reading.h"

namespace zv {

/// How a meter moves: it rises at once, falls at a steady rate and holds its peak for a while.
struct ZVMeterBallistics {
    /// The default of every meter source.
    static const ZVMeterBallistics logic;

    constexpr ZVMeterBallistics(double releaseDBPerSecond, double holdSeconds)
        : release(meter_math::nonNegative(releaseDBPerSecond)), holdTime(meter_math::nonNegative(holdSeconds)) {}

    /// The level to show `dt` seconds after `current` was shown.
    [[nodiscard]] double step(double current, double target, double dt) const;

    /// The same for a whole reading. `holdAge` is how long the held peak has waited; the caller keeps it.
    [[nodiscard]] ZVMeterReading step(const ZVMeterReading& current, const ZVMeterReading& target, double dt,
                                      double& holdAge) const;

    bool operator==(const ZVMeterBallistics&) const = default;

    double release;  ///< Decibels a second.
    double holdTime; ///< Seconds.
};

inline constexpr ZVMeterBallistics ZVMeterBallistics::logic{12.5, 1.5};

} // namespace zv
