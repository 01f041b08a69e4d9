#include "ui/kit/controls/buttons.h"

#include "ui/kit/design/symbols.h"

#include <algorithm>

namespace zv {
namespace {

struct CapsuleMetrics {
    int height;
    int padding;
    double radius;
};

CapsuleMetrics metricsOf(ZVCapsuleButtonStyle::Size size) {
    if (size == ZVCapsuleButtonStyle::Size::large) return {ZVSize::capsuleLarge, 18, ZVRadius::capsuleLarge};
    return {ZVSize::capsule, 14, ZVRadius::capsule};
}

void paintFace(QPainter& painter, const Shape& face, const ZVRGB& fill) {
    paintPlate(painter, face.rect, {face.radius, fill, ZVColor::stroke});
}

constexpr int kToolCaptionGap = 6;

constexpr int kNamePadding = 6;
constexpr int kChevronGap = 4;
constexpr int kChevronSide = 8;
constexpr int kAroundName = 2 * kNamePadding + kChevronGap + kChevronSide;

} // namespace

ZVCapsuleButton::ZVCapsuleButton(LiveText title, Action action, ZVCapsuleButtonStyle style, QWidget* parent)
    : Button(std::move(action), parent), title_(std::move(title)), size_(style.size) {
    setSelected(std::move(style.selected));
    followName(title_);
    follow(title_);
}

QSize ZVCapsuleButton::sizeHint() const {
    const CapsuleMetrics metrics = metricsOf(size_);
    return {ZVFont::body.width(title_()) + 2 * metrics.padding, std::max(metrics.height, environment().zvMinHit)};
}

Shape ZVCapsuleButton::focusShape() const {
    const CapsuleMetrics metrics = metricsOf(size_);
    return {centeredRect(bounds().center(), QSizeF(width(), metrics.height)), metrics.radius};
}

void ZVCapsuleButton::paint(QPainter& painter) {
    const int padding = metricsOf(size_).padding;
    paintFace(painter, focusShape(), isSelected() || isDown() ? ZVColor::selection : ZVColor::field);
    paintText(painter, bounds().adjusted(padding, 0, -padding, 0), title_(), ZVFont::body, ZVColor::text);
}

ZVIconButton::ZVIconButton(LiveText label, Size size, Action action, QWidget* parent)
    : Button(std::move(action), parent), size_(size) {
    const int side = size == Size::regular ? ZVSize::iconButton : ZVSize::iconButtonSmall;
    setFixedSize(side, side);
    followName(label);
    followHelp(label);
}

ZVIconButton::ZVIconButton(Live<ZVIcon> icon, LiveText label, Size size, Action action, QWidget* parent)
    : ZVIconButton(std::move(label), size, std::move(action), parent) {
    icon_ = icon;
    follow(icon);
}

ZVIconButton::ZVIconButton(LiveText symbol, LiveText label, Size size, Action action, QWidget* parent)
    : ZVIconButton(std::move(label), size, std::move(action), parent) {
    symbol_ = symbol;
    follow(symbol);
}

Shape ZVIconButton::focusShape() const {
    constexpr double kStripRadius = 10;
    if (size_ == Size::strip) return {bounds(), kStripRadius};
    return {bounds(), static_cast<double>(size_ == Size::header ? ZVRadius::iconSmall : ZVRadius::tile)};
}

void ZVIconButton::paint(QPainter& painter) {
    constexpr double kSymbolSize = 16;
    paintFace(painter, focusShape(), pressedFill(ZVColor::field));
    if (icon_) {
        paintIcon(painter, bounds().center(), (*icon_)());
    } else {
        paintSymbol(painter, bounds(), symbol_(), kSymbolSize, ZVColor::text);
    }
}

ZVToolButton::ZVToolButton(Live<ZVIcon> icon, LiveText title, Live<bool> selected, Action action, QWidget* parent)
    : Button(std::move(action), parent), icon_(std::move(icon)), title_(std::move(title)) {
    setSelected(std::move(selected));
    followName(title_);
    follow(icon_, title_);
}

QSize ZVToolButton::sizeHint() const {
    return {std::max(ZVSize::toolWidth, ZVFont::small.width(title_())),
            ZVSize::toolIcon + kToolCaptionGap + ZVFont::small.lineHeight()};
}

Shape ZVToolButton::focusShape() const {
    return {QRect((width() - ZVSize::toolIcon) / 2, 0, ZVSize::toolIcon, ZVSize::toolIcon), ZVRadius::tile};
}

void ZVToolButton::paint(QPainter& painter) {
    const Shape tile = focusShape();
    paintFace(painter, tile, pressedFill(isSelected() ? ZVColor::selection : ZVColor::field));
    paintIcon(painter, tile.rect.center(), icon_(), ZVColor::text, isSelected() ? ZVColor::onCopper : ZVColor::field);
    paintText(painter, bounds().adjusted(0, ZVSize::toolIcon + kToolCaptionGap, 0, 0), title_(), ZVFont::small,
              ZVColor::textDim);
}

ZVNameButton::ZVNameButton(LiveText title, Live<bool> open, LiveText help, Action action, QWidget* parent)
    : Button(std::move(action), parent), title_(std::move(title)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setSelected(std::move(open));
    followName(title_);
    followHelp(std::move(help));
    follow(title_);
}

QSize ZVNameButton::sizeHint() const {
    return {ZVFont::small.width(title_()) + kAroundName, kHeight};
}

QSize ZVNameButton::minimumSizeHint() const {
    return {kAroundName, kHeight};
}

void ZVNameButton::paint(QPainter& painter) {
    constexpr double kLeastScale = 0.85;
    const ZVRGB ink = isSelected() ? ZVVantrell::text : ZVVantrell::textDim;
    paintText(painter, QRectF(kNamePadding, 0, width() - kAroundName, height()), title_(), ZVFont::small, ink,
              Qt::AlignRight, kLeastScale);

    const QPointF chevron(width() - kNamePadding - kChevronSide, (height() - kChevronSide) / 2.0);
    strokeLine(painter, polyline({{1.5, 3}, {4, 5.5}, {6.5, 3}}).translated(chevron), ink, 1.4);
    if (isSelected()) fillShape(painter, {QRectF(0, height() - 1, width(), 1)}, ZVVantrell::copper);
}

} // namespace zv
