#include "ui/kit/design/button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>

namespace zv {

bool interruptsPress(const QEvent* event, const QWidget* holder) {
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
    case QEvent::UngrabMouse: return true;
    case QEvent::Leave: {
        // While it holds the pointer a widget is never left, unless a pop-up took the pointer from it.
        // One inside the pop-up is left, but keeps the pointer.
        const QWidget* popup = QApplication::activePopupWidget();
        return popup && popup != holder->window() && QApplication::mouseButtons() != Qt::NoButton;
    }
    case QEvent::MouseMove: return !static_cast<const QMouseEvent*>(event)->buttons().testFlag(Qt::LeftButton);
    default: return false;
    }
}

Pressable::Pressable(QWidget* parent) : View(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setDisabledOpacity(kDisabledOpacity);
}

bool Pressable::event(QEvent* event) {
    const bool fromPointer = event->type() == QEvent::MouseMove || event->type() == QEvent::Leave;
    if (source_ != Source::none && interruptsPress(event, this) && (source_ == Source::pointer || !fromPointer)) {
        const QPointer<Pressable> alive(this);
        end(false);
        if (!alive) return true;
    }
    return View::event(event);
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hitShape().contains(event->position())) return event->ignore();
    begin(Source::pointer);
}

void Pressable::mouseMoveEvent(QMouseEvent* event) {
    if (source_ != Source::pointer) return event->ignore();
    const bool inside = hitShape().contains(event->position());
    if (std::exchange(down_, inside) != inside) redraw();
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || source_ != Source::pointer) return event->ignore();
    end(hitShape().contains(event->position()));
}

void Pressable::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return View::keyPressEvent(event);
    if (!event->isAutoRepeat()) begin(Source::key);
}

void Pressable::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || source_ != Source::key) return View::keyReleaseEvent(event);
    if (!event->isAutoRepeat()) end(true);
}

void Pressable::begin(Source source) {
    if (source_ != Source::none) return;
    source_ = source;
    down_ = true;
    redraw();
    pressBegan();
}

void Pressable::end(bool completed) {
    source_ = Source::none;
    down_ = false;
    redraw();
    pressEnded(completed);
}

Button::Button(Action action, QWidget* parent) : Pressable(parent), action_(std::move(action)) {}

Button::Button(Live<Plate> plate, QLayout* content, Action action, QWidget* parent)
    : Pressable(parent), action_(std::move(action)), plate_(std::move(plate)) {
    setLayout(content);
    follow(plate_);
}

void Button::click() {
    if (!isEnabled()) return;
    if (const QString why = unavailable_(); !why.isEmpty()) {
        QToolTip::showText(mapToGlobal(rect().center()), why, this);
        return;
    }
    callHost(action_);
}

void Button::sayWhenUnavailable(LiveText help, LiveText why) {
    unavailable_ = std::move(why);
    followHelp([help = std::move(help), why = unavailable_] {
        const QString reason = why();
        return reason.isEmpty() ? help() : reason;
    });
    follow(unavailable_);
}

bool Button::looksEnabled() const {
    return View::looksEnabled() && unavailable_().isEmpty();
}

void Button::setSelected(Live<bool> selected) {
    selected_ = std::move(selected);
    follow(selected_);
}

Accessibility Button::accessibility() {
    return {.role = QAccessible::Button, .selected = isSelected(), .press = [this] { click(); }, .hidesChildren = true};
}

ZVRGB Button::pressedFill(const ZVRGB& fill) const {
    constexpr double kPressedShade = 0.22;
    return isDown() ? fill.mixed(ZVColor::black.opacity(fill.a), kPressedShade) : fill;
}

void Button::paint(QPainter& painter) {
    Plate plate = plate_();
    plate.fill = pressedFill(plate.fill);
    paintPlate(painter, bounds(), plate);
}

Shape Button::focusShape() const {
    const double radius = plate_().radius;
    return radius > 0 ? Shape{bounds(), radius} : View::focusShape();
}

void Button::pressEnded(bool completed) {
    if (completed) click();
}

Toggle::Toggle(LiveText label, Binding<bool> isOn, QWidget* parent) : Button({}, parent), isOn_(std::move(isOn)) {
    setAction([this] {
        redraw();
        callHost(isOn_.set, !isOn_.get());
    });
    followName(std::move(label));
    follow(isOn_.get);
}

Accessibility Toggle::accessibility() {
    Accessibility facts = Button::accessibility();
    facts.role = QAccessible::CheckBox;
    facts.checked = isOn();
    return facts;
}

HoldButton::~HoldButton() {
    // Otherwise a microphone that the press opened would stay open.
    if (held_) Q_EMIT released();
}

Accessibility HoldButton::accessibility() {
    const auto tap = [self = QPointer<HoldButton>(this)] {
        self->pressBegan();
        if (self) self->pressEnded(true);
    };
    return {.role = QAccessible::Button, .press = tap, .hidesChildren = true};
}

void HoldButton::pressBegan() {
    if (!std::exchange(held_, true)) Q_EMIT pressed();
}

void HoldButton::pressEnded(bool) {
    if (std::exchange(held_, false)) Q_EMIT released();
}

} // namespace zv
