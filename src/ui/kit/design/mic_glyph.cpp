#include "ui/kit/design/mic_glyph.h"

#include "ui/kit/design/symbols.h"

namespace zv {

QPainterPath ZVMicGlyph::path(const QRectF& rect) const {
    QPainterPath outline = Shape{{9, 3, 6, 11}, 3}.path();
    outline.addPath(arcPath({12, 11}, 7, 180, 0));
    outline.addPath(polyline({{12, 18}, {12, 21}}));
    if (slash) outline.addPath(polyline({{4, 4}, {20, 20}}));
    return fitTransform({24, 24}, rect).map(outline);
}

void paintLatchBadge(QPainter& painter, const QRectF& rect) {
    paintPlate(painter, rect,
               {.radius = kCapsule, .fill = ZVVantrell::card, .border = ZVVantrell::copper, .borderWidth = 1.5});
    paintSymbol(painter, rect, "lock.fill", rect.width() * 0.55, ZVVantrell::copper);
}

ZVLatchBadge::ZVLatchBadge(int size, QWidget* parent) : Canvas({size, size}, paintLatchBadge, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace zv
