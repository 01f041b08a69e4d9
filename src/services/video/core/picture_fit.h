#pragma once

/// Where a picture lies in a view.

#include <QPointF>
#include <QSizeF>

namespace zv {

struct zvv_fitting {
    double sx = 1; ///< The picture's size as a share of the destination's.
    double sy = 1;
    double ox = 0;
    double oy = 0;
    double w = 0;
    double h = 0;
};

/// Centres the picture inside the destination, or with `fill` so that it covers it.
[[nodiscard]] zvv_fitting zvv_fit(bool fill, QSizeF source, QSizeF destination);

/// The shift that moves `focus` (0 to 1, from the top left) toward the middle without uncovering an edge.
/// It is measured in half destinations, rightward and upward.
[[nodiscard]] QPointF zvv_focus_offset(double zoomX, double zoomY, QPointF focus);

} // namespace zv
