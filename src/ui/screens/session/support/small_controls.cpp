#include "ui/screens/session/support/small_controls.h"

#include "ui/kit/design/symbols.h"

namespace zv {

ArtistSymbolButton::ArtistSymbolButton(LiveText symbol, LiveText label, const Look& look, Action action,
                                       LiveText unavailable, QWidget* parent)
    : Button(std::move(action), parent), symbol_(std::move(symbol)), look_(look) {
    setFixedSize(look.side, look.side);
    followName(label);
    sayWhenUnavailable(label, std::move(unavailable));
    follow(symbol_);
}

void ArtistSymbolButton::paint(QPainter& painter) {
    fillShape(painter, hitShape(), pressedFill(look_.plate.fill));
    paintSymbol(painter, bounds(), symbol_(), look_.font.size, look_.ink, look_.font.weight);
}

Shape ArtistSymbolButton::focusShape() const {
    return look_.plate.radius > 0 ? hitShape() : Button::focusShape();
}

RoundClose::RoundClose(LiveText label, Action action, QWidget* parent)
    : ArtistSymbolButton("xmark", std::move(label),
                         {.side = 28, .font = {10, QFont::Bold}, .plate = {kCapsule, ZVVantrell::card}},
                         std::move(action), {}, parent) {}

ProducerDot::ProducerDot(const SessionTexts& t, QWidget* parent)
    : Canvas(
          {6, 6},
          [](QPainter& painter, const QRectF& bounds) { fillShape(painter, {bounds, kCapsule}, ZVVantrell::copper); },
          parent) {
    setAccessibility({.role = QAccessible::Indicator});
    followName(t.live(K::changed_by));
    followHelp(t.live(K::changed_by));
}

} // namespace zv
