#include "ui/kit/design/draggable.h"

#include "ui/kit/design/button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace zv {

Draggable::Draggable(QWidget* parent) : View(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setDisabledOpacity(kDisabledOpacity);
}

bool Draggable::completesDoubleClick(const Drag& drag, double travel) {
    constexpr double kClickTravel = 2;
    if (drag.time && travel <= kClickTravel) return clicks_.click(*drag.time);
    clicks_.cancel();
    return false;
}

bool Draggable::reportEditing(const OnEditing& onEditing, bool editing) {
    const QPointer<Draggable> alive(this);
    redraw();
    callHost(onEditing, editing);
    return !alive.isNull();
}

Draggable::Drag Draggable::dragOf(const QMouseEvent* event) const {
    return {event->position(), event->globalPosition() - *pressedAt_, event->modifiers(),
            static_cast<double>(event->timestamp()) / 1000};
}

bool Draggable::event(QEvent* event) {
    if (pressedAt_ && interruptsPress(event, this)) {
        const QPointer<Draggable> alive(this);
        pressedAt_.reset();
        dragEnded({});
        if (!alive) return true;
    }
    return View::event(event);
}

void Draggable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hitShape().contains(event->position())) return event->ignore();
    pressedAt_ = event->globalPosition();
    dragChanged(dragOf(event));
}

void Draggable::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return event->ignore();
    dragChanged(dragOf(event));
}

void Draggable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return event->ignore();
    const Drag drag = dragOf(event);
    pressedAt_.reset();
    dragEnded(drag);
}

void Draggable::keyPressEvent(QKeyEvent* event) {
    const auto key = static_cast<Qt::Key>(event->key());
    const bool isArrow = verticalStep(key) + horizontalStep(key) != 0;
    if (!isArrow || !arrowPressed(key)) View::keyPressEvent(event);
}

} // namespace zv
