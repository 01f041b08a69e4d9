#include "ui/kit/controls/dial_knob.h"

#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/knob.h"
#include "ui/kit/design/scroll_catcher.h"

#include <algorithm>

namespace zv {
namespace {

/// The knob is drawn in a square of this size.
constexpr QSizeF kDesignBox(44, 44);
constexpr QPointF kCenter(22, 22);
constexpr int kCaptionGap = 6;
constexpr Font kCaptionFont = ZVFont::small.numbers();
constexpr double kKeyStep = 0.01;

} // namespace

ZVDialKnob::ZVDialKnob(LiveText label, Binding<double> value, Options options, QWidget* parent)
    : UnitControl(label, std::move(value), kKeyStep, parent), label_(label), options_(std::move(options)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (options_.onLabel)
        nameButton_ = new ZVNameButton(label, options_.labelOpen, options_.labelHelp, options_.onLabel, this);
    zvOnScrollAt(this, [this](QPointF position, double amount) {
        if (!focusShape().rect.contains(position)) return false;
        setValue(boundValue() + amount / ZVDial::dragPointsPerRange);
        return true;
    });
    follow(label_, options_.size);
    if (!options_.ring) return;
    observe(this, [this] {
        static_cast<void>(options_.ring->db());
        if (!ringTimer_.isActive()) advanceRing();
    });
}

QSize ZVDialKnob::sizeHint() const {
    // Wide enough for either caption, so that a drag moves nothing.
    const int nameWidth = nameButton_ ? nameButton_->sizeHint().width() : kCaptionFont.width(label_());
    return minimumSizeHint().expandedTo({nameWidth, 0});
}

QSize ZVDialKnob::minimumSizeHint() const {
    const int captionHeight = options_.onLabel ? ZVNameButton::kHeight : kCaptionFont.lineHeight();
    return {std::max(options_.size(), kCaptionFont.width(ZVDial::percent(1))),
            options_.size() + kCaptionGap + captionHeight};
}

Accessibility ZVDialKnob::accessibility() {
    Accessibility facts = UnitControl::accessibility();
    if (options_.valueText) facts.value = (*options_.valueText)();
    return facts;
}

bool ZVDialKnob::showsValue() const {
    return !options_.valueText && (start_ || environment().zvPreviewDragging);
}

Shape ZVDialKnob::focusShape() const {
    return {QRect((width() - options_.size()) / 2, 0, options_.size(), options_.size()), kCapsule};
}

QRect ZVDialKnob::captionRect() const {
    return rect().adjusted(0, options_.size() + kCaptionGap, 0, 0);
}

void ZVDialKnob::placeNameButton() {
    if (!nameButton_) return;
    const int spare = std::max(width() - nameButton_->sizeHint().width(), 0);
    nameButton_->setGeometry(captionRect().adjusted(spare / 2, 0, spare / 2 - spare, 0));
    nameButton_->setVisible(!showsValue());
}

void ZVDialKnob::environmentChanged() {
    UnitControl::environmentChanged();
    placeNameButton();
}

bool ZVDialKnob::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) placeNameButton();
    if (event->type() == QEvent::Show && options_.ring) advanceRing();
    if (event->type() == QEvent::Hide) ringTimer_.cancel();
    return UnitControl::event(event);
}

void ZVDialKnob::advanceRing() {
    if (!isVisible()) return;
    const bool still = environment().zvStaticRendering;
    const double reduction = still ? options_.ring->db() : options_.ring->shown(options_.clock->uptime());
    if (std::exchange(shownReduction_, reduction) != reduction) update(focusShape().rect.toRect());
    if (!still && !options_.ring->settled())
        ringTimer_ = options_.clock->after(1 / ZVGainRing::hz, [this] { advanceRing(); });
}

void ZVDialKnob::paint(QPainter& painter) {
    using namespace ZVKnobGeometry;
    if (showsValue()) {
        paintText(painter, captionRect(), ZVDial::percent(boundValue()), kCaptionFont, ZVVantrell::knobTick);
    } else if (!nameButton_) {
        paintText(painter, captionRect(), label_(), kCaptionFont, ZVVantrell::textDim);
    }

    constexpr double kArcRadius = 16;
    constexpr double kArcWidth = 3.5;
    painter.setTransform(fitTransform(kDesignBox, focusShape().rect), true);
    strokeLine(painter, arcPath(kCenter, kArcRadius, startAngle, endAngle), ZVVantrell::field, kArcWidth);
    if (shownValue() > 0)
        strokeLine(painter, arcPath(kCenter, kArcRadius, startAngle, valueAngle(shownValue())), ZVVantrell::copper,
                   kArcWidth);
    paintKnobCap(painter, kCenter, 12.5, shownValue(), 1.8);
    if (ZVGainRing::visible(shownReduction_)) paintRing(painter);
}

void ZVDialKnob::paintRing(QPainter& painter) const {
    using namespace ZVKnobGeometry;
    constexpr double kRadius = 20;
    constexpr double kWidth = 1.6;
    strokeLine(painter, arcPath(kCenter, kRadius, startAngle, endAngle), ZVVantrell::line, kWidth);
    strokeLine(painter, arcPath(kCenter, kRadius, endAngle - ZVGainRing::sweep(shownReduction_), endAngle),
               ZVVantrell::knobTick, kWidth);
}

void ZVDialKnob::dragChanged(const Drag& drag) {
    if (!start_) {
        start_ = boundValue();
        placeNameButton();
        if (!reportEditing(options_.onEditing, true) || !start_) return;
    }
    setValue(*start_ - drag.translation.y() / ZVDial::dragPointsPerRange);
}

void ZVDialKnob::dragEnded(const Drag&) {
    start_.reset();
    placeNameButton();
    static_cast<void>(reportEditing(options_.onEditing, false));
}

} // namespace zv
