#include "support/views/pointer.h"

#include "support/views/view_host.h"

#include <QTest>
#include <QWheelEvent>

namespace zv::test {

Pointer& Pointer::moveTo(const QWidget* widget, std::optional<QPoint> point) {
    window_ = widget->window()->windowHandle();
    position_ = widget->mapTo(widget->window(), point.value_or(widget->rect().center()));
    return moveBy(0, 0);
}

Pointer& Pointer::moveBy(int dx, int dy) {
    position_ += QPoint(dx, dy);
    send(QEvent::MouseMove, Qt::NoButton);
    return *this;
}

Pointer& Pointer::press(Qt::KeyboardModifiers modifiers) {
    buttons_ = Qt::LeftButton;
    modifiers_ = modifiers;
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    return *this;
}

Pointer& Pointer::release() {
    buttons_ = Qt::NoButton;
    modifiers_ = {};
    send(QEvent::MouseButtonRelease, Qt::LeftButton);
    return *this;
}

Pointer& Pointer::wheel(double notches) {
    const QPoint angle(0, qRound(notches * int{QWheelEvent::DefaultDeltasPerStep}));
    QWheelEvent event(position_, window_->mapToGlobal(position_), {}, angle, buttons_, modifiers_, Qt::NoScrollPhase,
                      false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window_, &event);
    settleViews();
    return *this;
}

Pointer& Pointer::wait(int milliseconds) {
    milliseconds_ += milliseconds;
    return *this;
}

void Pointer::send(QEvent::Type type, Qt::MouseButton button) {
    if (!window_) return;
    qt_handleMouseEvent(window_, position_, window_->mapToGlobal(position_), buttons_, button, type, modifiers_,
                        milliseconds_);
    settleViews();
}

} // namespace zv::test
