#include "ui/kit/meters/meter_geometry.h"

#include "ui/kit/design/tokens.h"

#include <algorithm>
#include <cmath>

namespace zv::ZVMeterGeometry {
namespace {

constexpr double kTick = ZVSize::peakTick;

struct Fractions {
    double lit;
    double held;
};

Fractions fractionsOf(const ZVMeterReading& reading, const ZVMeterScale& scale) {
    const ZVMeterReading clean = reading.sanitized();
    return {scale.fraction(clean.peakDB), scale.fraction(std::max(clean.peakDB, clean.holdDB))};
}

} // namespace

Parts horizontal(QSizeF size, const ZVMeterReading& reading, const ZVMeterScale& scale) {
    const double width = size.width();
    const double height = size.height();
    if (!(width > 0 && height > 0)) return {};

    const auto [lit, held] = fractionsOf(reading, scale);
    const double litWidth = std::round(width * lit);
    Parts parts;
    if (litWidth < width) parts.cover = QRectF(litWidth, 0, width - litWidth, height);
    if (held > 0) parts.tick = QRectF(std::min(std::round(width * held), width - kTick), 0, kTick, height);
    return parts;
}

Parts vertical(const QRectF& bar, const ZVMeterReading& reading, const ZVMeterScale& scale) {
    const double height = bar.height();
    if (!(height > 0)) return {};

    const auto [lit, held] = fractionsOf(reading, scale);
    const double unlitHeight = std::round(height - lit * height);
    const double tickTop = std::min(bar.top() + std::round((1 - held) * height), bar.bottom() - kTick);
    Parts parts;
    if (unlitHeight > 0) parts.cover = QRectF(bar.left(), bar.top(), bar.width(), unlitHeight);
    if (held > 0) parts.tick = QRectF(bar.left(), tickTop, bar.width(), kTick);
    return parts;
}

std::array<QRectF, 2> pairBars(double height, const ZVVMeterStyle& style) {
    const QRectF left(0, 0, style.width, height);
    return {left, left.translated(style.width + style.pairGap, 0)};
}

} // namespace zv::ZVMeterGeometry
