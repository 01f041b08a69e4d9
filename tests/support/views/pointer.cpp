#include "support/views/pointer.h"

#include "support/views/view_host.h"

#include <QEnterEvent>
#include <QTest>
#include <QWheelEvent>

namespace zv::test {

Pointer& Pointer::moveTo(const QWidget* widget, std::optional<QPoint> point) {
    QWindow* window = widget->window()->windowHandle();
    position_ = widget->mapTo(widget->window(), point.value_or(widget->rect().center()));
    if (window != window_) {
        window_ = window;
        // The window system tells a window that the pointer came in before it moves there. Without that, a pointer
        // that arrives where the last one left off would go unseen: the move to where the mouse already is is dropped.
        QEnterEvent enter(position_, position_, window_->mapToGlobal(position_));
        QSpontaneKeyEvent::setSpontaneous(&enter);
        qApp->notify(window_, &enter);
    }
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
