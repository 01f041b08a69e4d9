#pragma once

#include "base/status/conn_stats.h"

#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace zv {

/// The recent values of the five figures that the statistics panel charts.
class ZVConnStatsHistory {
public:
    enum class Series { rtt, jitter, loss, rate, buffer };

    /// Oldest first; a figure that was unknown leaves a gap.
    using Values = std::vector<std::optional<double>>;
    using Segment = std::vector<QPointF>;

    static constexpr std::array allSeries{Series::rtt, Series::jitter, Series::loss, Series::rate, Series::buffer};
    static constexpr std::size_t capacity = 120;

    void add(const ZVConnStats& stats);
    [[nodiscard]] const Values& series(Series which) const { return points_[static_cast<std::size_t>(which)]; }

    /// The standard deviation, to one decimal, of `value` and the round trips before it, `last` in all.
    /// Stands in for the jitter where nothing measures that; none for too few values.
    [[nodiscard]] std::optional<double> rttSpread(std::optional<double> value, int last) const;

    /// The polylines of a chart with the newest value at its right edge, broken at every gap. Its scale
    /// is `top`, else a little over the largest value and at least `floor`.
    [[nodiscard]] static std::vector<Segment> path(const Values& points, double width, double height, double floor,
                                                   std::optional<double> top = {});

    bool operator==(const ZVConnStatsHistory&) const = default;

private:
    void push(Series which, std::optional<double> value);

    std::array<Values, allSeries.size()> points_;
};

} // namespace zv
