#include "ui/kit/controls/toggles.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr int kBoxSide = 16;
constexpr int kBoxAdvance = kBoxSide + 8;
constexpr int kSlideMilliseconds = 150;

/// The body of a switch or a check box.
void paintBody(QPainter& painter, const Shape& body, bool on) {
    paintPlate(painter, body.rect,
               {body.radius, on ? ZVColor::copper : ZVColor::field, on ? ZVColor::clear : ZVColor::stroke});
}

/// A knob of `diameter`, `travel` (0...1) of the way along `track`.
Shape knobOn(const QRectF& track, double diameter, double travel) {
    const double endRadius = track.height() / 2;
    return Shape::circle({std::lerp(track.left() + endRadius, track.right() - endRadius, travel), track.center().y()},
                         diameter);
}

} // namespace

ZVSwitch::ZVSwitch(LiveText label, Binding<bool> isOn, QWidget* parent)
    : Toggle(std::move(label), std::move(isOn), parent) {}

QSize ZVSwitch::sizeHint() const {
    const int minHit = environment().zvMinHit;
    return ZVSize::switchSize.expandedTo({minHit, minHit});
}

Shape ZVSwitch::focusShape() const {
    return {centeredRect(bounds().center(), ZVSize::switchSize), kCapsule};
}

void ZVSwitch::paint(QPainter& painter) {
    paintBody(painter, focusShape(), isOn());
    fillShape(painter, knobOn(focusShape().rect, ZVSize::switchKnob, isOn() ? 1 : 0),
              isOn() ? ZVColor::onCopper : ZVColor::textDim);
}

ZVVantrellSwitch::ZVVantrellSwitch(LiveText label, Binding<bool> binding, QWidget* parent)
    : Toggle(std::move(label), std::move(binding), parent) {
    slide_.setDuration(kSlideMilliseconds);
    slide_.setEasingCurve(QEasingCurve::OutQuad);
    connect(&slide_, &QVariantAnimation::valueChanged, this, &View::redraw);
    observeChange(this, [this] { return isOn(); }, [this](bool on) { slideTo(on); });
}

void ZVVantrellSwitch::slideTo(bool on) {
    if (!isVisible() || environment().zvStaticRendering) return;
    const double target = on ? 1 : 0;
    const double start = slide_.state() == QAbstractAnimation::Running ? slide_.currentValue().toDouble() : 1 - target;
    slide_.stop();
    slide_.setStartValue(start);
    slide_.setEndValue(target);
    slide_.start();
}

QSize ZVVantrellSwitch::sizeHint() const {
    return size.expandedTo({0, environment().zvMinHit});
}

Shape ZVVantrellSwitch::focusShape() const {
    return {centeredRect(bounds().center(), size), kCapsule};
}

void ZVVantrellSwitch::paint(QPainter& painter) {
    const double resting = isOn() ? 1 : 0;
    const double travel = slide_.state() == QAbstractAnimation::Running ? slide_.currentValue().toDouble() : resting;
    fillShape(painter, focusShape(), ZVVantrell::field.mixed(ZVVantrell::selection, travel));
    fillShape(painter, knobOn(focusShape().rect, knob, travel), ZVVantrell::text);
}

ZVCheckbox::ZVCheckbox(LiveText label, Binding<bool> isOn, QWidget* parent)
    : Toggle(label, std::move(isOn), parent), label_(label) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    follow(label_);
}

QSize ZVCheckbox::sizeHint() const {
    return minimumSizeHint() + QSize(ZVFont::small.width(label_()), 0);
}

QSize ZVCheckbox::minimumSizeHint() const {
    return {kBoxAdvance, std::max(kBoxSide, environment().zvMinHit)};
}

Shape ZVCheckbox::focusShape() const {
    return {QRect(0, (height() - kBoxSide) / 2, kBoxSide, kBoxSide), 4};
}

void ZVCheckbox::paint(QPainter& painter) {
    const Shape box = focusShape();
    paintBody(painter, box, isOn());
    if (isOn())
        strokeLine(painter, polyline({{4, 8.5}, {7, 11.5}, {12, 5}}).translated(box.rect.topLeft()), ZVColor::onCopper,
                   2);
    paintText(painter, bounds().adjusted(kBoxAdvance, 0, 0, 0), label_(), ZVFont::small, ZVColor::textDim,
              Qt::AlignLeft);
}

ZVMSButton::ZVMSButton(LiveText title, Binding<bool> isOn, LiveText label, QWidget* parent)
    : Toggle(std::move(label), std::move(isOn), parent), title_(std::move(title)) {
    setFixedSize(30, 24);
    follow(title_);
}

Accessibility ZVMSButton::accessibility() {
    Accessibility facts = Toggle::accessibility();
    facts.role = QAccessible::Button;
    facts.selected = isOn();
    return facts;
}

Shape ZVMSButton::focusShape() const {
    return {bounds(), 6};
}

void ZVMSButton::paint(QPainter& painter) {
    using namespace ZVVantrell;
    paintPlate(painter, bounds(),
               {focusShape().radius, pressedFill(isOn() ? selection : card), isOn() ? ZVColor::clear : lineStrong});
    paintText(painter, bounds(), title_(), Font{12, QFont::Medium}, isOn() ? onSelection : textDim);
}

} // namespace zv
