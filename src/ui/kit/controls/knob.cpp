#include "ui/kit/controls/knob.h"

#include <algorithm>

namespace zv {

void paintKnobCap(QPainter& painter, QPointF center, double radius, double value, double pointerWidth) {
    constexpr double kPointerToRadius = 0.8;
    const Shape cap = Shape::circle(center, 2 * radius);
    fillShape(painter, cap, ZVVantrell::knobCap);
    strokeBorder(painter, cap.inset(-0.5), ZVVantrell::lineStrong);
    const QPointF tip = QTransform().rotate(ZVDial::pointerAngle(value)).map(QPointF(0, -radius * kPointerToRadius));
    strokeLine(painter, polyline({center, center + tip}), ZVVantrell::knobTick, pointerWidth);
}

ZVKnob::ZVKnob(LiveText label, Binding<double> value, double step, QWidget* parent)
    : UnitControl(std::move(label), std::move(value), step, parent) {}

QSize ZVKnob::sizeHint() const {
    const int side = std::max(environment().zvMinHit, ZVSize::knob);
    return {side, side};
}

Shape ZVKnob::focusShape() const {
    return Shape::circle(bounds().center(), ZVSize::knob);
}

void ZVKnob::paint(QPainter& painter) {
    using namespace ZVKnobGeometry;
    constexpr double kArcRadius = 15.5;
    constexpr double kArcWidth = 5;
    const QPointF center = bounds().center();
    const double angle = valueAngle(shownValue());
    if (angle < endAngle)
        strokeLine(painter, arcPath(center, kArcRadius, angle, endAngle), ZVColor::knobTrack, kArcWidth, Qt::FlatCap);
    if (angle > startAngle)
        strokeLine(painter, arcPath(center, kArcRadius, startAngle, angle), ZVColor::copper, kArcWidth, Qt::FlatCap);

    const Shape disc = Shape::circle(center, ZVSize::knobInner);
    fillShape(painter, disc, ZVColor::field);
    strokeBorder(painter, disc.inset(-1), ZVColor::stroke, 2);
}

void ZVKnob::dragChanged(const Drag& drag) {
    constexpr double kPointsPerRange = 150;
    const double moved = drag.translation.y() - std::exchange(lastDrag_, drag.translation.y());
    setValue(boundValue() - moved / kPointsPerRange);
}

} // namespace zv
