#include "ui/screens/session/windows/window_fit.h"

#include "ui/screens/texts/theme.h"

#include <algorithm>
#include <cmath>

namespace zv::WindowFit {
namespace {

constexpr double kMargin = 2 * Theme::windowMargin;
constexpr double kTolerance = 0.5;

} // namespace

QRectF initialFrame(const QRectF& visible, double chrome) {
    const QSizeF design = Theme::preferredWindow;
    const double scale = std::min(
        {(visible.width() - kMargin) / design.width(), (visible.height() - kMargin - chrome) / design.height(), 1.0});
    const QSizeF content = QSizeF(std::floor(design.width() * scale), std::floor(design.height() * scale))
                               .expandedTo(minContent(visible, chrome));
    const QSizeF size(content.width(), content.height() + chrome);
    const QPointF origin(std::floor(visible.center().x() - size.width() / 2),
                         std::floor(visible.center().y() - size.height() / 2));
    return clamp({origin, size}, visible);
}

QSizeF minContent(const QRectF& visible, double chrome) {
    return QSizeF(visible.width(), visible.height() - chrome).boundedTo(Theme::minWindow);
}

QRectF clamp(const QRectF& rect, const QRectF& bounds) {
    const QSizeF size = rect.size().boundedTo(bounds.size());
    const QPointF origin(std::min(std::max(rect.x(), bounds.x()), bounds.x() + bounds.width() - size.width()),
                         std::min(std::max(rect.y(), bounds.y()), bounds.y() + bounds.height() - size.height()));
    return {origin, size};
}

QRectF launchFrame(const std::optional<QRectF>& saved, const QRectF& visible, double chrome) {
    const QSizeF least = minContent(visible, chrome);
    const bool usable = saved && saved->width() >= least.width() && saved->height() - chrome >= least.height() &&
                        visible.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance).contains(*saved);
    return usable ? *saved : initialFrame(visible, chrome);
}

AuxFrame auxFrame(QSizeF size, const QRectF& beside, const QRectF& visible) {
    constexpr double kGap = Theme::auxWindowGap;
    const double y = std::min(visible.y() + visible.height(), beside.y() + beside.height()) - size.height();
    const auto at = [&](double x, AuxPlacement placement) {
        return AuxFrame{clamp({{x, y}, size}, visible), placement};
    };

    if (beside.right() + kGap + size.width() <= visible.right()) return at(beside.right() + kGap, AuxPlacement::right);
    const double leftX = beside.left() - kGap - size.width();
    if (visible.left() <= leftX) return at(leftX, AuxPlacement::left);
    return at(beside.right() - kGap - size.width(), AuxPlacement::over);
}

} // namespace zv::WindowFit
