#pragma once

#include "ui/kit/meters/meter_reading.h"
#include "ui/kit/meters/meter_scale.h"
#include "ui/kit/meters/meter_style.h"

#include <QRectF>

#include <array>
#include <optional>

/// The two rectangles that move over a bar meter's art. Edges fall on whole points.
namespace zv::ZVMeterGeometry {

struct Parts {
    std::optional<QRectF> cover; ///< Hides the unlit part.
    std::optional<QRectF> tick;  ///< Marks the held peak.
    bool operator==(const Parts&) const = default;
};

Parts horizontal(QSizeF size, const ZVMeterReading& reading, const ZVMeterScale& scale);
Parts vertical(const QRectF& bar, const ZVMeterReading& reading, const ZVMeterScale& scale);

/// The left and the right bar of a stereo meter.
std::array<QRectF, 2> pairBars(double height, const ZVVMeterStyle& style);

} // namespace zv::ZVMeterGeometry
