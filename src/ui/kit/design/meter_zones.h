#pragma once

#include "ui/kit/design/palette.h"

namespace zv {

/// Where a level meter turns from green to yellow and from yellow to red, in dB.
struct ZVMeterZones {
    double greenTo;
    double yellowTo;

    constexpr bool operator==(const ZVMeterZones&) const = default;

    /// The colour of a level in dB. A level on an edge belongs to the zone above it; one that is not a
    /// number is green.
    [[nodiscard]] constexpr ZVRGB color(double db) const;

    static const ZVMeterZones classic;
    static constexpr ZVRGB green = ZVVantrell::meterGreen;
    static constexpr ZVRGB yellow = ZVPalette::amber;
    static constexpr ZVRGB red = ZVPalette::red;

    /// Half the width of the soft transition around a zone's edge, as a fraction of the scale.
    static constexpr double blend = 0.05;
};

inline constexpr ZVMeterZones ZVMeterZones::classic{-12, -3};

constexpr ZVRGB ZVMeterZones::color(double db) const {
    if (!(db >= greenTo)) return green;
    return db < yellowTo ? yellow : red;
}

} // namespace zv
