#include "ui/kit/signin/sign_in_buttons.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_palette.h"
#include "ui/kit/signin/sign_in_style.h"

#include <QPainterPath>

namespace zv {
namespace {

constexpr double kPressedOpacity = 0.85;
constexpr Font kPrimaryFont{14, QFont::DemiBold};
constexpr Font kSecondaryFont{13};
constexpr Font kLinkFont{12};

} // namespace

ZVSignInPrimaryButton::ZVSignInPrimaryButton(LiveText title, Live<bool> enabled, int height, Action action,
                                             QWidget* parent)
    : Button(std::move(action), parent), title_(std::move(title)), enabled_(std::move(enabled)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setDisabledOpacity(1); // the disabled look is its own
    followName(title_);
    observe(this, [this] { setEnabled(enabled_()); });
    follow(title_);
}

void ZVSignInPrimaryButton::paint(QPainter& painter) {
    // A form that is busy disables the button with itself, and leaves its look alone.
    const bool enabled = enabled_();
    painter.setOpacity(isEnabled() && isDown() ? kPressedOpacity : 1);
    fillShape(painter, {bounds(), double(ZVSignInMetrics::radius)},
              enabled ? ZVVantrell::copper : ZVSignInColor::disabledFill);
    paintText(painter, bounds().adjusted(8, 0, -8, 0), title_(), kPrimaryFont,
              enabled ? ZVVantrell::onCopper : ZVSettingsColor::hint);
}

ZVSignInSecondaryButton::ZVSignInSecondaryButton(LiveText title, int height, Action action, QWidget* parent)
    : Button(Plate{ZVSignInMetrics::radius, ZVVantrell::card, ZVVantrell::lineStrong},
             row({.padding = pad(8, 0)}, {grow(new Label(title, kSecondaryFont, ZVVantrell::text))}), std::move(action),
             parent) {
    findChild<Label*>()->aligned(Qt::AlignCenter);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followName(std::move(title));
}

namespace {

QLayout* providerRow(ZVIdentityKind kind, const LiveText& title, bool compact) {
    const int shrink = compact ? 1 : 0;
    QWidget* icon = nullptr;
    if (kind == ZVIdentityKind::google) {
        const int side = 16 - shrink;
        icon = new ZVGoogleMark({side, side});
    } else {
        auto* apple =
            new SymbolView(QString("apple.logo"), Font{15.0 - shrink, QFont::Medium}, ZVSignInColor::providerText);
        apple->setContentsMargins(0, 0, 0, 2); // a point above its centred place
        icon = apple;
    }
    auto* label = (new Label(title, Font{14.0 - shrink, QFont::Medium}, ZVSignInColor::providerText))->fixed();
    return row({.spacing = 8 - shrink}, {stretch(), icon, label, stretch()});
}

} // namespace

ZVProviderButton::ZVProviderButton(ZVIdentityKind kind, LiveText title, bool compact, Action action, QWidget* parent)
    : Button(Plate{ZVSignInMetrics::radius, ZVSignInColor::providerFill}, providerRow(kind, title, compact),
             std::move(action), parent) {
    setFixedHeight(ZVSignInMetrics::button);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followName(std::move(title));
}

ZVGoogleMark::ZVGoogleMark(QSize size, QWidget* parent)
    : Canvas(
          size,
          [](QPainter& painter, const QRectF& bounds) {
              constexpr ZVRGB blue{0x4285F4};
              constexpr ZVRGB green{0x34A853};
              constexpr ZVRGB yellow{0xFBBC05};
              constexpr ZVRGB red{0xEA4335};
              const double side = std::min(bounds.width(), bounds.height());
              const double width = 0.2 * side;
              const QPointF center = bounds.center();
              const QRectF ring = centeredRect(center, {side - width, side - width});
              const auto arc = [&](double from, double to, const ZVRGB& color) {
                  QPainterPath path;
                  // Fractions run clockwise from 3 o'clock; Qt's angles run the other way.
                  path.arcMoveTo(ring, -from * 360);
                  path.arcTo(ring, -from * 360, -(to - from) * 360);
                  QPen pen(QColor(color), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                  pen.setMiterLimit(10);
                  painter.strokePath(path, pen);
              };
              arc(0, 0.125, blue);
              arc(0.125, 0.375, green);
              arc(0.375, 0.625, yellow);
              arc(0.625, 0.875, red);
              const QRectF bar(center.x() - 0.15 * width, center.y() - width / 2, 0.48 * side, width);
              painter.fillRect(bar, QColor(blue));
          },
          parent) {
    setAccessibility({.hidden = true});
}

ZVOrDivider::ZVOrDivider(LiveText text, QWidget* parent) : View(parent) {
    setLayout(row({.spacing = 10}, {grow(horizontalRule(ZVVantrell::lineStrong)),
                                    (new Label(std::move(text), kLinkFont, ZVVantrell::textDim))->fixed(),
                                    grow(horizontalRule(ZVVantrell::lineStrong))}));
}

ZVSignInSpinner::ZVSignInSpinner(QWidget* parent) : View(parent) {
    setFixedSize(16, 16);
    setAccessibility({.hidden = true});
}

void ZVSignInSpinner::environmentChanged() {
    View::environmentChanged();
    if (environment().zvStaticRendering || turning_) return;
    constexpr double kTurnSeconds = 0.9;
    constexpr double kFrameSeconds = 1.0 / 30;
    turning_ = new ZVTicking(this, ZVTicker::every(kFrameSeconds), [this] {
        angle_ = std::fmod(angle_ + 360 * kFrameSeconds / kTurnSeconds, 360);
        update();
    });
}

void ZVSignInSpinner::paint(QPainter& painter) {
    const QRectF ring = bounds().adjusted(1, 1, -1, -1); // a 14-point circle, strokes centred on it
    painter.setPen(QPen(QColor(ZVSignInColor::spinnerTrack), 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(ring);
    QPainterPath arc;
    arc.arcMoveTo(ring, -angle_);
    arc.arcTo(ring, -angle_, -90);
    painter.strokePath(arc, QPen(QColor(ZVTabsColor::iconOn), 2, Qt::SolidLine, Qt::RoundCap));
}

SignInLink::SignInLink(LiveText title, Action action, QWidget* parent)
    : Button(std::move(action), parent), title_(std::move(title)) {
    followName(title_);
    follow(title_);
}

QSize SignInLink::sizeHint() const {
    const QFontMetrics metrics(kLinkFont.qfont());
    return {metrics.horizontalAdvance(title_()) + 2, metrics.height() + 2};
}

void SignInLink::paint(QPainter& painter) {
    paintText(painter, bounds(), title_(), kLinkFont, isHovered() ? ZVSignInColor::linkHover : ZVTabsColor::iconOn);
}

} // namespace zv
