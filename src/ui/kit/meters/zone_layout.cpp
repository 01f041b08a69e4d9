#include "ui/kit/meters/zone_layout.h"

#include "ui/kit/design/tokens.h"
#include "ui/kit/meters/meter_math.h"

#include <cmath>
#include <numeric>

namespace zv {
namespace {

constexpr double kLeftEndDB = -60;
constexpr double kRightEndDB = 0;
constexpr double kRunnerWidth = 3;

} // namespace

ZVZone zoneOf(double db, double quietBelow, double loudAbove) {
    if (std::isnan(db) || db < quietBelow) return ZVZone::quiet;
    return db > loudAbove ? ZVZone::loud : ZVZone::good;
}

ZVRGB tint(ZVZone zone) {
    if (zone == ZVZone::quiet) return ZVColor::textDim;
    return zone == ZVZone::good ? ZVColor::ok : ZVColor::red;
}

ZVZoneLayout::Zones ZVZoneLayout::zones(double width, double height) {
    const double usable = meter_math::nonNegative(width - 2 * zoneGap);
    const double totalWeight = std::accumulate(weights.begin(), weights.end(), 0.0);
    Zones result;
    double left = 0;
    for (std::size_t index = 0; index < result.size(); ++index) {
        result[index] = QRectF(left, 0, usable * weights[index] / totalWeight, height);
        left = result[index].right() + zoneGap;
    }
    return result;
}

double ZVZoneLayout::runnerX(double db, double width) const {
    const double level = meter_math::clamped(db, kLeftEndDB, kRightEndDB);
    const std::array edges{kLeftEndDB, quietBelow, loudAbove, kRightEndDB};
    const auto index = static_cast<std::size_t>(zoneOf(level, quietBelow, loudAbove));
    const QRectF zone = zones(width, height)[index];
    return zone.left() + meter_math::unit((level - edges[index]) / (edges[index + 1] - edges[index])) * zone.width();
}

ZVZoneLayout::Geometry ZVZoneLayout::geometry(double width, double db) const {
    Zones blocks = zones(width, ZVSize::zoneHeight);
    for (QRectF& block : blocks) block.moveTop((height - ZVSize::zoneHeight) / 2);
    const double runnerLeft = meter_math::clamped(runnerX(db, width) - kRunnerWidth / 2, 0, width - kRunnerWidth);
    return {blocks, zoneOf(db, quietBelow, loudAbove), QRectF(std::round(runnerLeft), 0, kRunnerWidth, height)};
}

} // namespace zv
