#pragma once

#include "ui/kit/design/meter_zones.h"
#include "ui/kit/meters/meter_scale.h"
#include "ui/kit/meters/meter_style.h"

#include <QImage>
#include <QLinearGradient>

#include <array>
#include <functional>

class QPainter;

namespace zv {

/// Green, yellow and red along a meter, blending softly around each zone's edge.
namespace ZVMeterGradient {

std::array<ZVRGB, 6> colors();
std::array<double, 6> locations(const ZVMeterScale& scale, const ZVMeterZones& zones);
QGradientStops stops(const ZVMeterScale& scale, const ZVMeterZones& zones);

} // namespace ZVMeterGradient

/// The picture of a fully lit bar. It is the only costly drawing, so the meters keep it as an image.
namespace ZVMeterArt {

/// A transparent image of `size` points on which `draw` has painted; null when it would have no pixels.
QImage image(QSizeF size, double scale, const std::function<void(QPainter&)>& draw);

void horizontal(QPainter& painter, QSizeF size, const ZVHMeterStyle& style, const ZVMeterScale& scale);
void vertical(QPainter& painter, const QRectF& bar, const ZVVMeterStyle& style, const ZVMeterScale& scale);

} // namespace ZVMeterArt

} // namespace zv
