#pragma once

#include <vector>

namespace zv {

/// A piecewise-linear map from decibels to a position along a meter, from 0 (bottom or left) to 1.
class ZVMeterScale {
public:
    struct Point {
        double db;
        double at;
        bool operator==(const Point&) const = default;
    };

    /// The points may come in any order; the ticks keep theirs.
    ZVMeterScale(std::vector<Point> points, std::vector<double> ticks);

    /// The scale of horizontal meters.
    static const ZVMeterScale& bridge();
    /// The scale of vertical meters.
    static const ZVMeterScale& vertical();

    [[nodiscard]] double fraction(double db) const;
    [[nodiscard]] const std::vector<Point>& points() const { return points_; }
    /// The levels that get a label.
    [[nodiscard]] const std::vector<double>& ticks() const { return ticks_; }

    bool operator==(const ZVMeterScale&) const = default;

private:
    std::vector<Point> points_;
    std::vector<double> ticks_;
};

} // namespace zv
