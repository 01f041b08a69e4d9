#include "ui/kit/settings/settings_metrics.h"

#include <algorithm>

namespace zv::ZVSettingsMetrics {
namespace {

double atMost(double room, double wanted) {
    return std::min(std::max(room, 0.0), wanted);
}

QRectF innerArea(const QRectF& visible) {
    const double side = std::min<double>(visible.width() / 2, screenMargin);
    const double end = std::min<double>(visible.height() / 2, screenMargin);
    return visible.adjusted(side, end, -side, -end);
}

} // namespace

QRectF windowFrame(double contentHeight, const std::optional<QRectF>& current, const QRectF& visible, double chrome,
                   std::optional<double> width, bool pointerOver) {
    const QRectF inner = innerArea(visible);
    QRectF frame(0, 0, atMost(inner.width(), width.value_or(window.width())),
                 atMost(inner.height(), std::max(contentHeight, 0.0) + chrome));
    if (current && !current->isEmpty()) {
        frame.moveTopLeft(current->topLeft());
        // Under the pointer that has just clicked a tab, a frame that lies inside keeps its top edge, so that the
        // tabs stay where the next click goes; taller content scrolls. Elsewhere it rises to show its content.
        if (pointerOver && inner.contains(*current))
            frame.setHeight(std::min(frame.height(), inner.bottom() - current->top()));
    } else {
        frame.moveCenter(inner.center());
    }
    frame.moveLeft(std::min(std::max(frame.left(), inner.left()), inner.right() - frame.width()));
    frame.moveTop(std::max(std::min(frame.top(), inner.bottom() - frame.height()), inner.top()));
    return frame;
}

QSizeF fittedContent(const QRectF& visible, double chrome) {
    return {atMost(visible.width(), content.width()), atMost(visible.height() - chrome, content.height())};
}

} // namespace zv::ZVSettingsMetrics
