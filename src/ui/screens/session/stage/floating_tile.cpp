#include "ui/screens/session/stage/floating_tile.h"

#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/tween.h"

#include <QLineF>

namespace zv {
namespace {

constexpr double kLeastDrag = 3;
constexpr int kGlideMilliseconds = 320;

QEasingCurve glideCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({0.2, 0.8}, {0.2, 1}, {1, 1});
    return curve;
}

} // namespace

FloatingTile::FloatingTile(double liftScale) : Draggable(nullptr), liftScale_(liftScale) {
    setFocusPolicy(Qt::NoFocus);
    glide_.setStartValue(0.0);
    glide_.setEndValue(1.0);
    glide_.setDuration(kGlideMilliseconds);
    glide_.setEasingCurve(glideCurve());
    connect(&glide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& step) { glided_ = step.toDouble(); });
}

void FloatingTile::floatOn(QWidget* stage) {
    placeIn(stage, this, [this](QSize size) { return frameOn(size); });
}

QRect FloatingTile::frameOn(QSize stage) {
    const QRect resting = restingFrame(stage);
    const bool sameStage = std::exchange(stage_, stage) == stage;
    if (std::exchange(resting_, resting) != resting && sameStage) startGlide();

    const QRectF goal = resting;
    if (const auto drag = drag_()) return centeredRect(goal.center() + *drag, goal.size() * liftScale_).toRect();
    const QRectF from = glideFrom_;
    const double done = glided_();
    return QRectF(from.topLeft() * (1 - done) + goal.topLeft() * done, from.size() * (1 - done) + goal.size() * done)
        .toRect();
}

void FloatingTile::startGlide() {
    if (!animates(this)) return;
    glideFrom_ = geometry();
    glide_.stop();
    glide_.start();
    glided_ = 0;
}

void FloatingTile::dragChanged(const Drag& drag) {
    if (drag_.peek() || QLineF({}, drag.translation).length() >= kLeastDrag) drag_ = drag.translation;
}

void FloatingTile::dragEnded(const Drag& drag) {
    const bool completed = drag.time.has_value();
    if (!drag_.peek()) {
        if (completed) clicked(drag);
        return;
    }
    drag_ = std::nullopt;
    startGlide();
    if (completed) dropped(StageCorner::nearest(QRectF(resting_).center() + drag.translation, stage_));
}

} // namespace zv
