#pragma once

#include "ui/kit/design/palette.h"

namespace zv {

/// The look of a horizontal bar meter. Lengths are in points.
struct ZVHMeterStyle {
    static const ZVHMeterStyle bridge;
    static const ZVHMeterStyle mini;

    bool operator==(const ZVHMeterStyle&) const = default;

    double height;
    double radius;
    double segment;
    double gap;
    ZVRGB gapColor; ///< Of the lines between segments and of the cover over the unlit part.
};

inline constexpr ZVHMeterStyle ZVHMeterStyle::bridge{12, 3, 5, 2, ZVPalette::meterGap};
inline constexpr ZVHMeterStyle ZVHMeterStyle::mini{8, 2, 4, 2, ZVPalette::meterGap};

/// The look of a vertical stereo meter: two bars side by side.
struct ZVVMeterStyle {
    static const ZVVMeterStyle standard;
    static const ZVVMeterStyle pro;

    [[nodiscard]] constexpr double totalWidth() const { return width * 2 + pairGap; }

    bool operator==(const ZVVMeterStyle&) const = default;

    double width; ///< Of one bar.
    double pairGap;
    double segment;
    double gap;
    ZVRGB gapColor;
};

inline constexpr ZVVMeterStyle ZVVMeterStyle::standard{8, 2, 4, 2, ZVPalette::surface};
inline constexpr ZVVMeterStyle ZVVMeterStyle::pro{9, 2, 4, 2, ZVPalette::surface};

} // namespace zv
