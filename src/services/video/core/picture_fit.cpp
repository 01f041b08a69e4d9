#include "services/video/core/picture_fit.h"

#include <algorithm>

namespace zv {

zvv_fitting zvv_fit(bool fill, QSizeF source, QSizeF destination) {
    zvv_fitting fit;
    if (!source.isEmpty() && !destination.isEmpty()) {
        const double sourceAspect = source.width() / source.height();
        const double destinationAspect = destination.width() / destination.height();
        const bool wider = sourceAspect > destinationAspect;
        if (wider == fill) {
            fit.sx = sourceAspect / destinationAspect;
        } else {
            fit.sy = destinationAspect / sourceAspect;
        }
    }
    fit.w = destination.width() * fit.sx;
    fit.h = destination.height() * fit.sy;
    fit.ox = (destination.width() - fit.w) / 2;
    fit.oy = (destination.height() - fit.h) / 2;
    return fit;
}

QPointF zvv_focus_offset(double zoomX, double zoomY, QPointF focus) {
    const auto shift = [](double zoom, double fromMiddle) {
        const double slack = std::max(zoom - 1, 0.0);
        return std::clamp(zoom * fromMiddle * 2, -slack, slack);
    };
    return {shift(zoomX, 0.5 - focus.x()), shift(zoomY, focus.y() - 0.5)};
}

} // namespace zv
