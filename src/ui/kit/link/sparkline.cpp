#include "ui/kit/link/sparkline.h"

#include "ui/kit/design/paint.h"

#include <algorithm>

namespace zv {

double D1Spark::top() const {
    constexpr double kHeadroom = 1.25;
    double largest = dashY.value_or(0);
    for (const std::optional<double>& point : points) largest = std::max(largest, point.value_or(largest));
    return std::max(floor, kHeadroom * largest);
}

void D1Spark::paint(QPainter& painter, QSizeF size) const {
    const double scale = top();
    if (dashY) {
        const double y = size.height() * (1 - std::min(*dashY / scale, 1.0));
        QPen dashes(D1::amber.opacity(0.7).color(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashes.setDashPattern({3, 4});
        painter.strokePath(polyline({{0, y}, {size.width(), y}}), dashes);
    }
    for (const auto& segment : ZVConnStatsHistory::path(points, size.width(), size.height(), floor, scale)) {
        QPainterPath line(segment.front());
        for (const QPointF point : segment) line.lineTo(point);
        if (fill) {
            QPainterPath area = line;
            area.lineTo(segment.back().x(), size.height());
            area.lineTo(segment.front().x(), size.height());
            painter.fillPath(area, color.opacity(0.14).color());
        }
        strokeLine(painter, line, color, 1.4, Qt::FlatCap);
    }
}

} // namespace zv
