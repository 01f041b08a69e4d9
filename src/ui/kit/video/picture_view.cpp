#include "ui/kit/video/picture_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zv {
namespace {

/// Radius in the picture's points.
void cutCorners(QImage& picture, double radius) {
    const QRectF bounds({}, picture.deviceIndependentSize());
    radius = std::min({radius, bounds.width() / 2, bounds.height() / 2});
    QPainterPath corners;
    corners.addRect(bounds.adjusted(-1, -1, 1, 1));
    corners.addRoundedRect(bounds, radius, radius);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners, Qt::black);
}

} // namespace

ZVVMetalView::ZVVMetalView(ZVVBusPtr bus, QWidget* parent) : View(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibility({.role = QAccessible::Graphic, .hidden = true});
    setBus(std::move(bus));
}

void ZVVMetalView::setBus(ZVVBusPtr bus) {
    if (bus == bus_) return;
    bus_ = std::move(bus);
    registration_ = bus_ ? bus_->addSink(*this) : nullptr;
    frame_.reset();
    state_ = ZVVState::off;
    invalidate();
}

void ZVVMetalView::setFocusPoint(QPointF focus) {
    if (std::exchange(placement_.focus, focus) == focus) return;
    const bool nextFrameIsComing = state_ == ZVVState::live && frame_;
    if (!nextFrameIsComing) invalidate();
}

void ZVVMetalView::zvvBus(ZVVFrameBus&, const ZVVFramePtr& frame, ZVVState state) {
    state_ = state;
    frame_ = state == ZVVState::off ? nullptr : frame;
    invalidate();
}

void ZVVMetalView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    invalidate();
}

void ZVVMetalView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    renderIfStale();
}

// Whether the view is opaque has to be known before Qt paints what lies behind it.
void ZVVMetalView::invalidate() {
    stale_ = true;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (isVisible()) renderIfStale();
    update();
}

void ZVVMetalView::renderIfStale() {
    const bool showsPicture = frame_ && !pixelSize().isEmpty();
    if (!showsPicture) {
        picture_ = {};
        return;
    }
    if (!stale_ && picture_.size() == pixelSize()) return;
    if (picture_.size() != pixelSize()) picture_ = QImage(pixelSize(), ZVVRenderer::kTargetFormat);
    picture_.setDevicePixelRatio(devicePixelRatioF());

    const bool covers = renderFrameOfBus();
    const double radius = faceCircle_ ? std::min(width(), height()) / 2.0 : cornerRadius_;
    if (radius > 0) cutCorners(picture_, radius);
    setAttribute(Qt::WA_OpaquePaintEvent, covers && radius <= 0);
    stale_ = false;
    ++framesDrawn_;
}

bool ZVVMetalView::renderFrameOfBus() {
    const bool pending = bus_->contentPending();
    if (faceCircle_) {
        const QRectF face = bus_->faceRect();
        if (!pending && !face.isEmpty()) return renderer_.draw(*frame_, picture_, {.fill = true, .crop = face});
        picture_.fill(Qt::transparent);
        return false;
    }
    if (pending) {
        renderer_.drawBackdrop(*frame_, picture_, false, placement_.focus, false);
        return true;
    }
    if (const QRectF screen = bus_->contentRect(); !screen.isEmpty()) {
        return renderer_.draw(*frame_, picture_, {.crop = screen});
    }
    if (!backdrop_) return renderer_.draw(*frame_, picture_, placement_);
    renderer_.drawBackdrop(*frame_, picture_, placement_.mirrored, placement_.focus, strongBlur_);
    return true;
}

void ZVVMetalView::paint(QPainter& painter) {
    renderIfStale();
    painter.drawImage(0, 0, picture_);
}

std::optional<ZVVideoError> ZVVMetalView::renderFrame(const ZVVFrame& frame, QSize size,
                                                      const VideoPlacement& placement, bool backdrop,
                                                      const QString& path) {
    QImage picture(size, ZVVRenderer::kTargetFormat);
    if (picture.isNull()) return ZVVideoError{"кадр не отрисован", ZVVideoError::notDrawn};
    ZVVRenderer renderer;
    if (backdrop) {
        renderer.drawBackdrop(frame, picture, placement.mirrored, placement.focus, false);
    } else {
        renderer.draw(frame, picture, placement);
    }
    if (!picture.save(path, "PNG")) return ZVVideoError{"PNG не записан", ZVVideoError::notWritten};
    return std::nullopt;
}

} // namespace zv
