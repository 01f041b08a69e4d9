#include "ui/kit/controls/pan_knob.h"

#include "runtime/numbers.h"
#include "ui/kit/controls/knob.h"
#include "ui/kit/design/control_laws.h"
#include "ui/kit/design/scroll_catcher.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr int kCaptionGap = 2;
constexpr int kCaptionHeight = 14;
constexpr double kArcRadius = 14;
constexpr double kArcWidth = 3;
/// Even at the centre a sliver of the arc shows.
constexpr double kLeastArcDegrees = 36.0 / 11;
constexpr double kScrollPointsPerStep = 4;

} // namespace

ZVPanKnob::ZVPanKnob(LiveText label, Binding<int> value, OnEditing onEditing, QWidget* parent)
    : Draggable(parent), value_(std::move(value)), onEditing_(std::move(onEditing)) {
    setFixedSize(size, size + kCaptionGap + kCaptionHeight);
    zvOnScrollAt(this, [this](QPointF position, double amount) {
        if (position.y() >= size) return false;
        scrollBy(amount);
        return true;
    });
    followName(std::move(label));
    follow(value_.get);
}

QString ZVPanKnob::caption(int pan, bool numbers, bool dragging) {
    return numbers || dragging ? ZVPan::text(pan) : QString();
}

Accessibility ZVPanKnob::accessibility() {
    const Accessibility::Range range{ZVPan::range.lower, ZVPan::range.upper, 1, static_cast<double>(value_.get()),
                                     [this](double pan) { setPan(pan); }};
    return {.role = QAccessible::Slider, .value = ZVPan::text(value_.get()), .range = range};
}

void ZVPanKnob::paint(QPainter& painter) {
    using namespace ZVKnobGeometry;
    const int pan = value_.get();
    const QPointF center = focusShape().rect.center();
    const ZVPan::Arc arc = ZVPan::arc(pan);
    const double from = startAngle + arc.start * 360;
    strokeLine(painter, arcPath(center, kArcRadius, startAngle, endAngle), ZVVantrell::field, kArcWidth, Qt::FlatCap);
    strokeLine(painter, arcPath(center, kArcRadius, from, from + std::max(arc.length * 360, kLeastArcDegrees)),
               ZVVantrell::copper, kArcWidth, Qt::FlatCap);
    paintKnobCap(painter, center, 10, ZVPan::fraction(pan), 1.6);

    const Environment values = environment();
    paintText(painter, bounds().adjusted(0, size + kCaptionGap, 0, 0),
              caption(pan, values.zvShowNumbers, start_ || values.zvPreviewDragging), ZVFont::caption.numbers(),
              ZVVantrell::textDim);
}

void ZVPanKnob::setPan(double pan) {
    write(value_, ZVPan::clamp(saturateRounded<int>(pan)));
}

void ZVPanKnob::dragChanged(const Drag& drag) {
    if (!start_) {
        start_ = value_.get();
        if (!reportEditing(onEditing_, true) || !start_) return;
    }
    setPan(*start_ + std::round(-drag.translation.y() / ZVPan::dragPointsPerUnit));
}

void ZVPanKnob::dragEnded(const Drag& drag) {
    start_.reset();
    if (reportEditing(onEditing_, false) && completesDoubleClick(drag, drag.translation.manhattanLength())) setPan(0);
}

void ZVPanKnob::scrollBy(double amount) {
    wheel_ += amount;
    const double steps = std::trunc(wheel_ / kScrollPointsPerStep);
    wheel_ -= steps * kScrollPointsPerStep;
    if (steps != 0) setPan(value_.get() + steps);
}

bool ZVPanKnob::arrowPressed(Qt::Key key) {
    setPan(static_cast<double>(value_.get()) + verticalStep(key) + horizontalStep(key));
    return true;
}

} // namespace zv
