#include "ui/kit/chrome/video_frames.h"

#include "ui/kit/design/layout.h"

#include <QLinearGradient>

#include <cmath>

namespace zv {
namespace {

constexpr int kGridColumns = 16;
constexpr int kGridRows = 9;

QRectF fitted(QSizeF shape, const QRectF& frame, Qt::AspectRatioMode mode) {
    return centeredRect(frame.center(), shape.scaled(frame.size(), mode));
}

void paintTestPicture(QPainter& painter, const QRectF& picture) {
    QLinearGradient ground(picture.topLeft(), picture.bottomRight());
    ground.setStops({{0, ZVPalette::field}, {1, ZVPalette::copper.opacity(0.85)}});
    painter.fillRect(picture, ground);

    const double step = picture.height() / kGridRows;
    QPainterPath grid;
    for (int column = 0; column <= kGridColumns; ++column)
        grid.addPath(polyline({{column * step, 0}, {column * step, picture.height()}}));
    for (int line = 0; line <= kGridRows; ++line)
        grid.addPath(polyline({{0, line * step}, {picture.width(), line * step}}));
    strokeLine(painter, grid.translated(picture.topLeft()), ZVColor::white.opacity(0.25), 1, Qt::FlatCap);

    strokeLine(painter, Shape::circle(picture.center(), 0.7 * picture.height()).path(), ZVColor::white.opacity(0.9), 3);
    paintText(painter, picture, "16:9", Font{picture.height() / 10, QFont::DemiBold}, ZVColor::white);
}

} // namespace

ZVVideoTestCard::ZVVideoTestCard(bool fill, QWidget* parent) : View(parent), fill_(fill) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ZVVideoTestCard::paint(QPainter& painter) {
    if (size().isEmpty()) return;
    // Drawn aside and used as a brush, since a clip would leave the corners jagged.
    const double scale = deviceScale(painter);
    QImage card(size() * scale, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    {
        QPainter cardPainter(&card);
        cardPainter.setRenderHint(QPainter::Antialiasing);
        cardPainter.scale(scale, scale);
        paintTestPicture(cardPainter, fitted({kGridColumns, kGridRows}, bounds(),
                                             fill_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio));
    }
    QBrush brush(card);
    brush.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
    painter.fillPath(Shape{bounds(), environment().zvVideoCornerRadius}.path(), brush);
}

QPainterPath ZVCenteredRoundedRect::path(const QRectF& rect) const {
    return Shape{centeredRect(rect.center(), size), radius}.path();
}

ZVVideoShadow::ZVVideoShadow(Live<std::optional<double>> aspect, double radius, QWidget* parent)
    : View(parent), aspect_(std::move(aspect)), radius_(radius) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibility({.hidden = true});
    follow(aspect_);
}

void ZVVideoShadow::paint(QPainter& painter) {
    constexpr double kBlur = 30;
    const double aspect = aspect_().value_or(0);
    const QRectF video =
        aspect > 0 && std::isfinite(aspect) ? fitted({aspect, 1}, bounds(), Qt::KeepAspectRatio) : bounds();
    const QPainterPath stage = ZVCenteredRoundedRect{size(), radius_}.path(video);
    painter.setClipPath(stage);
    paintGlow(painter, {video}, ZVColor::black.opacity(0.55), kBlur);
    painter.setClipping(false);
    painter.fillPath(stage.intersected(Shape{video}.path()), Qt::black);
}

ZVVideoCorner::ZVVideoCorner(std::function<QWidget*(double)> make, QWidget* parent)
    : View(parent), make_(std::move(make)) {
    setLayout(column({}));
}

void ZVVideoCorner::environmentChanged() {
    const double radius = environment().zvVideoCornerRadius;
    if (std::exchange(radius_, radius) == radius) return;
    delete content_;
    content_ = make_(radius);
    layout()->addWidget(content_);
}

} // namespace zv
