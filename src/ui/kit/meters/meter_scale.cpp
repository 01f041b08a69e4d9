#include "ui/kit/meters/meter_scale.h"

#include <algorithm>
#include <cmath>

namespace zv {

ZVMeterScale::ZVMeterScale(std::vector<Point> points, std::vector<double> ticks)
    : points_(std::move(points)), ticks_(std::move(ticks)) {
    std::ranges::stable_sort(points_, {}, &Point::db);
}

const ZVMeterScale& ZVMeterScale::bridge() {
    static const ZVMeterScale scale({{-60, 0}, {-48, 0.2}, {-24, 0.44}, {-12, 0.62}, {-6, 0.77}, {-3, 0.88}, {0, 1}},
                                    {-48, -24, -12, -6, -3, 0});
    return scale;
}

const ZVMeterScale& ZVMeterScale::vertical() {
    static const ZVMeterScale scale({{-60, 0}, {-24, 0.48}, {-12, 0.72}, {-6, 0.88}, {0, 1}}, {0, -6, -12, -24, -60});
    return scale;
}

double ZVMeterScale::fraction(double db) const {
    if (points_.empty()) return 0;
    if (std::isnan(db) || db <= points_.front().db) return points_.front().at;
    if (db >= points_.back().db) return points_.back().at;

    const auto above = std::ranges::lower_bound(points_, db, {}, &Point::db);
    const auto below = std::prev(above);
    return std::lerp(below->at, above->at, (db - below->db) / (above->db - below->db));
}

} // namespace zv
