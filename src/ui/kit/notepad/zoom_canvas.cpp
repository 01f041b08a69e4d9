#include "ui/kit/notepad/zoom_canvas.h"

#include "ui/kit/notepad/zoom_view.h"

#include <QWheelEvent>

namespace zv {

ZVNoteZoomCanvas::ZVNoteZoomCanvas(ZVNoteZoomModel& model, QImage bitmap, QWidget* parent)
    : View(parent), model_(model), bitmap_(std::move(bitmap)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::OpenHandCursor);
    setAccessibility({.role = QAccessible::Graphic});
    follow([this] { return model_.state(); });
}

void ZVNoteZoomCanvas::paint(QPainter& painter) {
    constexpr double kSharpFromScale = 4;
    painter.fillRect(bounds(), ZVNoteZoomView::background.color());
    if (bitmap_.isNull()) return;
    const ZVNoteZoomState state = model_.state();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, state.scale < kSharpFromScale);
    painter.drawImage(QRectF(state.origin, model_.image() * state.scale),
                      bitmapFor(state.scale * deviceScale(painter)));
}

const QImage& ZVNoteZoomCanvas::bitmapFor(double pixelsPerPixel) {
    // Below half size a painter skips pixels, and thin lines break up.
    if (pixelsPerPixel >= 0.5) return bitmap_;
    if (reduced_.isNull()) {
        reduced_ =
            bitmap_.scaled((bitmap_.size() / 2).expandedTo({1, 1}), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return reduced_;
}

bool ZVNoteZoomCanvas::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto& gesture = *static_cast<QNativeGestureEvent*>(event);
        if (gesture.gestureType() == Qt::ZoomNativeGesture) model_.magnify(gesture.value(), gesture.position());
        return true;
    }
    return View::event(event);
}

void ZVNoteZoomCanvas::showEvent(QShowEvent*) {
    setFocus();
}

void ZVNoteZoomCanvas::resizeEvent(QResizeEvent*) {
    model_.setViewport(size());
}

void ZVNoteZoomCanvas::wheelEvent(QWheelEvent* event) {
    constexpr double kPerPoint = 0.5;
    constexpr double kPerLine = 2;
    constexpr double kLinesPerNotch = 3;
    const bool precise = event->deviceType() == QInputDevice::DeviceType::TouchPad && !event->pixelDelta().isNull();
    const double lines = kLinesPerNotch * event->angleDelta().y() / int{QWheelEvent::DefaultDeltasPerStep};
    model_.wheel(precise ? event->pixelDelta().y() * kPerPoint : lines * kPerLine, event->position());
}

void ZVNoteZoomCanvas::mousePressEvent(QMouseEvent* event) {
    last_ = event->position();
}

void ZVNoteZoomCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    last_ = event->position();
    if (event->button() == Qt::LeftButton) model_.doubleClick(last_);
}

void ZVNoteZoomCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) model_.drag(event->position() - std::exchange(last_, event->position()));
}

} // namespace zv
