#include "ui/kit/meters/meter_art.h"

#include "ui/kit/design/tokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

/// Fills the bar with the zone gradient and leaves the painter clipped to its shape.
void fillAndClip(QPainter& painter, const QRectF& bar, double radius, QLinearGradient gradient,
                 const ZVMeterScale& scale) {
    QPainterPath shape;
    shape.addRoundedRect(bar, radius, radius);
    gradient.setStops(ZVMeterGradient::stops(scale, ZVMeterZones::classic));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, gradient);
    painter.setClipPath(shape, Qt::IntersectClip);
}

} // namespace

std::array<ZVRGB, 6> ZVMeterGradient::colors() {
    return {ZVMeterZones::green,  ZVMeterZones::green, ZVMeterZones::yellow,
            ZVMeterZones::yellow, ZVMeterZones::red,   ZVMeterZones::red};
}

std::array<double, 6> ZVMeterGradient::locations(const ZVMeterScale& scale, const ZVMeterZones& zones) {
    const double greenEnd = scale.fraction(zones.greenTo);
    const double yellowEnd = scale.fraction(zones.yellowTo);
    const double blend = ZVMeterZones::blend;
    return {0, greenEnd - blend, greenEnd + blend, yellowEnd - blend, yellowEnd + blend, 1};
}

QGradientStops ZVMeterGradient::stops(const ZVMeterScale& scale, const ZVMeterZones& zones) {
    QGradientStops result;
    std::ranges::transform(locations(scale, zones), colors(), std::back_inserter(result),
                           [](double at, const ZVRGB& rgb) { return QGradientStop(at, rgb.color()); });
    return result;
}

QImage ZVMeterArt::image(QSizeF size, double scale, const std::function<void(QPainter&)>& draw) {
    const double width = std::ceil(size.width() * scale);
    const double height = std::ceil(size.height() * scale);
    if (!(width >= 1 && height >= 1 && std::isfinite(width * height))) return {};

    QImage result(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) return {};
    result.setDevicePixelRatio(scale);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return result;
}

void ZVMeterArt::horizontal(QPainter& painter, QSizeF size, const ZVHMeterStyle& style, const ZVMeterScale& scale) {
    painter.save();
    fillAndClip(painter, QRectF({}, size), style.radius, QLinearGradient(0, 0, size.width(), 0), scale);
    for (double x = style.segment; style.gap > 0 && x < size.width(); x += style.segment + style.gap) {
        painter.fillRect(QRectF(x, 0, style.gap, size.height()), style.gapColor.color());
    }
    painter.restore();
}

void ZVMeterArt::vertical(QPainter& painter, const QRectF& bar, const ZVVMeterStyle& style, const ZVMeterScale& scale) {
    painter.save();
    fillAndClip(painter, bar, ZVRadius::meterV, QLinearGradient(bar.bottomLeft(), bar.topLeft()), scale);
    for (double y = bar.bottom() - style.segment; style.gap > 0 && y > bar.top(); y -= style.segment + style.gap) {
        painter.fillRect(QRectF(bar.left(), y - style.gap, bar.width(), style.gap), style.gapColor.color());
    }
    painter.restore();
}

} // namespace zv
