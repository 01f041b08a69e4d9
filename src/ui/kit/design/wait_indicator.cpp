#include "ui/kit/design/wait_indicator.h"

namespace zv {
namespace {

constexpr int kSpokes = 8;
constexpr int kStepMilliseconds = 100;

int sideOf(ControlSize size) {
    if (size == ControlSize::mini) return 12;
    return size == ControlSize::small ? 16 : 32;
}

} // namespace

ZVWaitIndicator::ZVWaitIndicator(ControlSize size, QWidget* parent) : View(parent) {
    setFixedSize(sideOf(size), sideOf(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibility({.role = QAccessible::ProgressBar});
}

void ZVWaitIndicator::paint(QPainter& painter) {
    const double side = width();
    const Shape spoke{{-side / 16, -side / 2, side / 8, side * 0.31}, kCapsule};
    painter.translate(bounds().center());
    painter.rotate(360.0 * brightestSpoke_ / kSpokes);
    for (int age = 0; age < kSpokes; ++age) {
        fillShape(painter, spoke, ZVColor::text.opacity(0.85 - 0.095 * age));
        painter.rotate(-360.0 / kSpokes);
    }
}

void ZVWaitIndicator::showEvent(QShowEvent*) {
    if (!environment().zvStaticRendering) timer_.start(kStepMilliseconds, this);
}

void ZVWaitIndicator::hideEvent(QHideEvent*) {
    timer_.stop();
}

void ZVWaitIndicator::timerEvent(QTimerEvent*) {
    brightestSpoke_ = (brightestSpoke_ + 1) % kSpokes;
    update();
}

} // namespace zv
