#pragma once

#include "ui/kit/design/palette.h"

#include <QRectF>

#include <array>

namespace zv {

/// Whether a level is too quiet, good or too loud for recording.
enum class ZVZone { quiet, good, loud };

/// Both thresholds count as good; a level that is not a number is quiet.
ZVZone zoneOf(double db, double quietBelow, double loudAbove);

/// The colour of a zone's name.
ZVRGB tint(ZVZone zone);

namespace ZVZoneColors {
/// The quiet zone's block while it is lit.
inline constexpr ZVRGB quiet = ZVPalette::ok.opacity(0.5);
} // namespace ZVZoneColors

/// Where the three blocks of a zone meter and its runner lie.
struct ZVZoneLayout {
    using Zones = std::array<QRectF, 3>; ///< In the order of ZVZone.

    struct Geometry {
        Zones zones;
        ZVZone lit = ZVZone::quiet;
        QRectF runner;
        bool operator==(const Geometry&) const = default;
    };

    static constexpr std::array<double, 3> weights{1.0, 2.0, 0.6};
    static constexpr double zoneGap = 3;
    static constexpr double height = 16;

    [[nodiscard]] static Zones zones(double width, double height);

    /// -60 dB is the left end and 0 dB the right; each zone is linear between its thresholds.
    [[nodiscard]] double runnerX(double db, double width) const;

    [[nodiscard]] Geometry geometry(double width, double db) const;

    bool operator==(const ZVZoneLayout&) const = default;

    double quietBelow = -30;
    double loudAbove = -6;
};

} // namespace zv
