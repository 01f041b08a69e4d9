#include "ui/kit/contacts/contacts_widgets.h"

#include "ui/kit/design/layout.h"
#include "ui/kit/design/symbols.h"

#include <QEvent>

#include <cmath>

namespace zv {

namespace CX {

std::pair<ZVRGB, ZVRGB> gradientColors(int palette) {
    int index = palette % 6;
    if (index < 0) index += 6;
    const auto& [first, second] = ZVAvatarPalette::pairs[static_cast<std::size_t>(index)];
    return {ZVRGB(first), ZVRGB(second)};
}

QLinearGradient gradient(int palette, const QRectF& rect) {
    const auto [first, second] = gradientColors(palette);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, first.color());
    gradient.setColorAt(1, second.color());
    return gradient;
}

} // namespace CX

namespace {

constexpr int kDotFadeMilliseconds = 250;
constexpr double kRingWidth = 3;

} // namespace

namespace ZVContactsKit {

ZVContactAvatar::ZVContactAvatar(LiveText initial, Live<int> palette, Style style,
                                 Live<std::optional<ZVPresenceDot>> dot, QWidget* parent)
    : View(parent), initial_(std::move(initial)), palette_(std::move(palette)), style_(style) {
    setAccessibility({.hidden = true});
    setFixedSize(sizeHint());
    setOverflow(static_cast<int>(kRingWidth) + 2);
    dotFade_.setDuration(kDotFadeMilliseconds);
    dotFade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&dotFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dotColor_ = value.value<QColor>();
        redraw();
    });
    follow(initial_, palette_);
    observe(this, [this, dot] {
        const auto value = dot();
        untracked([&] { dotChanged(value); });
    });
}

QSize ZVContactAvatar::sizeHint() const {
    const int side = static_cast<int>(std::ceil(style_.size));
    return {side, side};
}

QColor ZVContactAvatar::shownDotColor() const {
    return dotColor_;
}

void ZVContactAvatar::dotChanged(std::optional<ZVPresenceDot> dot) {
    const bool hadDot = dot_.has_value();
    if (hadDot && dot_ == dot) return;
    dot_ = dot;
    if (!dot) return redraw();
    const QColor target = ZVRGB(rgb(*dot)).color();
    if (!hadDot || !isVisible() || environment().zvStaticRendering) {
        dotFade_.stop();
        dotColor_ = target;
        return redraw();
    }
    dotFade_.stop();
    dotFade_.setStartValue(dotColor_);
    dotFade_.setEndValue(target);
    dotFade_.start();
}

void ZVContactAvatar::paint(QPainter& painter) {
    const QRectF circle(0, 0, style_.size, style_.size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CX::gradient(palette_(), circle));
    painter.drawEllipse(circle);
    paintText(painter, circle, initial_(), Font{style_.font, QFont::DemiBold}, CX::cream);
    if (!dot_) return;
    // The dot sits on the corner, a point right and down, ringed outside its edge.
    const QPointF center(style_.size - style_.dotSize / 2 + 1, style_.size - style_.dotSize / 2 + 1);
    const Shape dot = Shape::circle(center, style_.dotSize);
    fillShape(painter, dot, dotColor_);
    strokeBorder(painter, dot.inset(-kRingWidth), style_.ring, kRingWidth);
}

} // namespace ZVContactsKit

ZVPulse::ZVPulse(ZVRGB color, double periodSeconds, double scale, QWidget* parent)
    : View(parent), color_(color), period_(periodSeconds), scale_(scale) {
    setAccessibility({.hidden = true});
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setOverflow(80);
    clock_.setStartValue(0.0);
    clock_.setEndValue(1.0);
    clock_.setDuration(static_cast<int>(period_ * 1000));
    clock_.setLoopCount(-1);
    connect(&clock_, &QVariantAnimation::valueChanged, this, &View::redraw);
}

void ZVPulse::showEvent(QShowEvent* event) {
    View::showEvent(event);
    if (!environment().zvStaticRendering) clock_.start();
}

void ZVPulse::hideEvent(QHideEvent* event) {
    clock_.stop();
    View::hideEvent(event);
}

void ZVPulse::fitRingsInside() {
    inside_ = true;
    setOverflow(0);
}

void ZVPulse::paint(QPainter& painter) {
    // A still picture shows the rings a third and five sixths of the way out.
    const double now = clock_.state() == QAbstractAnimation::Running ? clock_.currentValue().toDouble() : 1.0 / 3;
    const double bounded = std::min(bounds().width(), bounds().height());
    const double side = inside_ ? bounded / scale_ : bounded;
    for (const double delay : {0.0, 0.5}) {
        const double phase = std::fmod(now + 1.0 - delay, 1.0);
        const double eased = 1 - (1 - phase) * (1 - phase);
        const double diameter = side * std::lerp(1.0, scale_, eased);
        const Shape ring = Shape::circle(bounds().center(), diameter);
        strokeBorder(painter, ring, color_.opacity(0.55 * (1 - eased)), 2);
    }
}

void paintCallGlyph(QPainter& painter, const QRectF& rect, double pointSize, const QColor& color, bool hangup) {
    paintSymbol(painter, rect, hangup ? "phone.down.fill" : "phone.fill", pointSize, color);
}

ZVCallGlyph::ZVCallGlyph(double pointSize, Live<ZVRGB> color, bool hangup, QWidget* parent)
    : View(parent), size_(pointSize), color_(std::move(color)), hangup_(hangup) {
    setAccessibility({.hidden = true});
    setFixedSize(sizeHint());
    follow(color_);
}

QSize ZVCallGlyph::sizeHint() const {
    const int side = symbolSide(size_);
    return {side, side};
}

void ZVCallGlyph::paint(QPainter& painter) {
    paintCallGlyph(painter, bounds(), size_, color_(), hangup_);
}

ZVCallCircle::ZVCallCircle(Live<bool> enabled, double size, double glyph, LiveText label,
                           Live<std::optional<QString>> hint, Action action, QWidget* parent)
    : Button(std::move(action), parent), enabled_(std::move(enabled)), size_(size), glyph_(glyph) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
    followName(std::move(label));
    followHelp([hint] { return hint().value_or(QString()); });
    observe(this, [this, hint] { setEnabled(enabled_() || hint().has_value()); });
    follow(enabled_);
}

QSize ZVCallCircle::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

Shape ZVCallCircle::focusShape() const {
    return Shape::circle(bounds().center(), size_);
}

bool ZVCallCircle::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) redraw();
    return Button::event(event);
}

void ZVCallCircle::setFaceScale(double scale) {
    if (scale == faceScale_) return;
    faceScale_ = scale;
    redraw();
}

void ZVCallCircle::paint(QPainter& painter) {
    const QPointF centre = bounds().center();
    painter.translate(centre);
    painter.scale(faceScale_, faceScale_);
    painter.translate(-centre);
    const bool on = enabled_();
    const ZVRGB fill = !on ? CX::callOff : (isHovered() ? CX::callOnHover : CX::callOn);
    fillShape(painter, focusShape(), pressedFill(fill));
    paintCallGlyph(painter, bounds(), glyph_, on ? CX::iconOn : CX::iconOff, false);
}

} // namespace zv
