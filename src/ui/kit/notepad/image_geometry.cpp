#include "ui/kit/notepad/image_geometry.h"

#include "ui/kit/design/paint.h"

#include <algorithm>
#include <cmath>

namespace zv::NoteImageGeometry {

QSizeF size(const ZVNoteImageRef& ref, double lineWidth) {
    constexpr double kLeastWidth = 40;
    constexpr double kLeastHeight = 24;
    constexpr double kTallestRatio = 1.5;
    const double width = std::max(lineWidth, kLeastWidth);
    const double height = std::round(width * ref.height / std::max(ref.width, 1));
    return {width, std::clamp(height, kLeastHeight, kTallestRatio * width)};
}

QRectF centerButton(const QRectF& frame) {
    const double side = std::clamp(std::min(frame.width(), frame.height()) - 4, 16.0, 48.0);
    return centeredRect(frame.center(), {side, side});
}

QRectF deliveredBadge(const QRectF& frame) {
    return {frame.left() + 6, frame.bottom() - 28, 32, 22};
}

} // namespace zv::NoteImageGeometry
