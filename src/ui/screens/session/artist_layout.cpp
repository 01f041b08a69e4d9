#include "ui/screens/session/artist_layout.h"

#include "ui/kit/design/control_laws.h"

#include <algorithm>
#include <cmath>

namespace zv {

std::optional<StageCorner> StageCorner::named(const QString& rawValue) {
    for (const StageCorner& corner : allCases) {
        if (corner.rawValue() == rawValue) return corner;
    }
    return std::nullopt;
}

StageCorner StageCorner::nearest(QPointF point, QSizeF stage) {
    return {point.x() < stage.width() / 2, point.y() < stage.height() / 2};
}

QString StageCorner::rawValue() const {
    return QString(top ? "t" : "b") + (left ? "l" : "r");
}

namespace ArtistLayout {

double plateCenter(double stageWidth, bool soundOpen) {
    return (stageWidth + (soundOpen ? drawerEdge : 0)) / 2;
}

int tagLeading(bool soundOpen) {
    return plateInset + (soundOpen ? drawerEdge : 0);
}

QSize pipSize(std::optional<double> aspect, bool big) {
    const QSize usual = big ? pipBig : pipSmall;
    if (!aspect || !std::isfinite(*aspect) || *aspect <= 0) return usual;
    const int longSide = usual.width();
    const double ratio = std::clamp(*aspect, 0.5, 2.0);
    return ratio < 1 ? QSize(qRound(longSide * ratio), longSide) : QSize(longSide, qRound(longSide / ratio));
}

int pipOffHeight(QSize size) {
    return std::max(size.height() - pipCaptionRow, 0);
}

QSize pipFit(QSize size, QSize stage, bool soundOpen) {
    constexpr double kLeastLongSide = 120;
    if (size.isEmpty()) return size;
    const double freeWidth = stage.width() - tagLeading(soundOpen) - plateInset;
    const double freeHeight = stage.height() - pipTop - plateInset;
    const double scale = std::max(kLeastLongSide / std::max(size.width(), size.height()),
                                  std::min(freeWidth / size.width(), freeHeight / size.height()));
    if (scale >= 1) return size;
    return {static_cast<int>(size.width() * scale), static_cast<int>(size.height() * scale)};
}

QPoint pipOrigin(StageCorner corner, QSize size, QSize stage, bool soundOpen) {
    return {corner.left ? tagLeading(soundOpen) : stage.width() - plateInset - size.width(),
            corner.top ? pipTop : stage.height() - plateInset - size.height()};
}

QRect pipClearOf(QRect frame, QRect control) {
    if (!frame.intersects(control)) return frame;
    frame.moveLeft(std::max(control.x() - plateGap - frame.width(), 0));
    return frame;
}

double sideColumn(double windowWidth) {
    return ZVWindowMetrics::sideColumn(windowWidth, ZVMicRing::box);
}

int statusWidth(double side, int textWidth) {
    constexpr int kSlack = 2;
    const int limit = static_cast<int>(side) - faderRow(faderTrackMin) - rightGap;
    return std::clamp(std::min(textWidth + kSlack, limit), rightTextMin, rightTextMax);
}

int faderTrack(double side, int statusWidth) {
    return std::clamp(static_cast<int>(side) - statusWidth - rightGap - faderRow(0), faderTrackMin, faderTrackMax);
}

int faderTrackUnderStatus(double side) {
    return std::clamp(static_cast<int>(side) - faderRow(0), 0, faderTrackMax);
}

} // namespace ArtistLayout

} // namespace zv
