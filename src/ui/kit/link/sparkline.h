#pragma once

#include "base/status/conn_stats_history.h"
#include "ui/kit/link/stats_palette.h"

#include <QPainter>

namespace zv {

/// A small chart of the last minute, with the newest value at its right edge.
struct D1Spark {
    ZVConnStatsHistory::Values points = {};
    ZVRGB color = D1::green;
    bool fill = false;
    double floor = 0;                 ///< The least top of the scale.
    std::optional<double> dashY = {}; ///< The value of a dashed reference line.

    /// The value at the top edge; the bottom edge is 0.
    [[nodiscard]] double top() const;
    /// Draws into `size` from the origin.
    void paint(QPainter& painter, QSizeF size) const;
};

} // namespace zv
