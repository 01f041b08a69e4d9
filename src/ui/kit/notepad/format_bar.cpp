#include "ui/kit/notepad/format_bar.h"

#include "ui/kit/design/layout.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/popover.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/notepad/bar_button.h"
#include "ui/kit/notepad/marker_palette.h"
#include "ui/kit/notepad/note_text.h"

namespace zv {
namespace {

constexpr Font kGlyphFont{12};

ZVNoteMix onIf(bool on) {
    return on ? ZVNoteMix::on : ZVNoteMix::off;
}

QFont serifItalic() {
    QFont font = kGlyphFont;
    font.setFamilies({ZVNoteText::serifFamily});
    font.setItalic(true);
    return font;
}

QLayout* divider() {
    return row({.padding = pad(4, 0)}, {verticalRule(12, ZVVantrell::lineStrong)});
}

} // namespace

ZVNoteFormatBar::ZVNoteFormatBar(Live<ZVNoteBarState> state, Live<ZVNoteStrings> strings, Live<ZVNoteActions> actions,
                                 QWidget* parent)
    : View(parent), state_(std::move(state)), strings_(std::move(strings)), actions_(std::move(actions)) {
    setLayout(row({.spacing = 2, .padding = pad(10, 0)},
                  {bit(ZVNoteBits::bold, "B", Font{kGlyphFont.size, QFont::Bold}),
                   bit(ZVNoteBits::italic, "I", serifItalic()), divider(), sizeButton(ZVNoteSize::s, 10, " Ctrl+−"),
                   sizeButton(ZVNoteSize::m, 12, {}), sizeButton(ZVNoteSize::l, 14, " Ctrl++"), divider(),
                   markerButton(), stretch(), imageButton(), exportMenu()}));
    setFixedHeight(barHeight);
    setAccessibility({.role = QAccessible::ToolBar});
    enabledWhen([this] { return state_().enabled; }, this);
}

QWidget* ZVNoteFormatBar::bit(ZVNoteBits flag, const QString& letter, const QFont& font) {
    const auto mix = [this, flag] { return state_().bits[flag]; };
    const auto tip = [this, flag, letter]() -> QString {
        return noteName(strings_().bits, flag, letter) + " Ctrl+" + letter;
    };
    const auto toggle = [this, flag] { callHost(actions_().toggle, flag); };
    return new ZVNoteBarButton(tip, mix, ZVNoteBarButton::side, strings_, toggle, letterGlyph(letter, font));
}

QWidget* ZVNoteFormatBar::sizeButton(ZVNoteSize size, double glyphSize, const QString& shortcut) {
    const auto mix = [this, size] { return onIf(state_().size == size); };
    const auto tip = [this, size, shortcut]() -> QString { return noteName(strings_().sizes, size, "A") + shortcut; };
    const auto choose = [this, size] { callHost(actions_().size, size); };
    return new ZVNoteBarButton(tip, mix, 20, strings_, choose, letterGlyph("A", Font{glyphSize}));
}

QWidget* ZVNoteFormatBar::markerButton() {
    const auto color = [this] { return state_().marker; };
    const auto penAndDot = [color](QPainter& painter, const QRectF& bounds, const ZVRGB& ink) {
        constexpr double kDot = 6;
        constexpr double kGap = 3;
        const double pen = symbolSide(kGlyphFont.size);
        const QRectF content = centeredRect(bounds.center(), {pen + kGap + kDot, pen});
        paintSymbol(painter, content.adjusted(0, 0, -kGap - kDot, 0), "highlighter", kGlyphFont.size, ink);
        fillShape(painter, Shape::circle({content.right() - kDot / 2, content.center().y()}, kDot), zvrgb(color()));
    };
    const auto mix = [this] { return onIf(state_().markerOn || paletteOpen_()); };
    const auto tip = [this]() -> QString { return strings_().marker + " Ctrl+E"; };
    auto* button = new ZVNoteBarButton(tip, mix, 30, strings_, [this] { paletteOpen_ = !paletteOpen_(); }, penAndDot);
    button->follow(color);

    Popover::attach(button, bindTo(paletteOpen_), [this, color] {
        return new ZVNoteMarkerPalette(color, strings_, [this](std::optional<ZVNoteMarker> picked) {
            paletteOpen_ = false;
            callHost(actions_().markColor, picked);
        });
    });
    return button;
}

QWidget* ZVNoteFormatBar::imageButton() {
    auto* button =
        new ZVNoteBarButton([this] { return strings_().image; }, ZVNoteMix::off, ZVNoteBarButton::side, strings_,
                            [this] { callHost(actions_().image); }, symbolGlyph("photo", kGlyphFont));
    return shownWhen([this] { return actions_().image != nullptr; }, button);
}

QWidget* ZVNoteFormatBar::exportMenu() {
    auto* button =
        new NoteGlyphButton([this] { return strings_().more; }, {ZVNoteBarButton::side, ZVNoteBarButton::side},
                            symbolGlyph("ellipsis", {12, QFont::DemiBold}), ZVVantrell::textDim, {});
    button->setAction([this, button] {
        openMenu(button, [this](QMenu* menu) {
            addMenuItem(menu, strings_().exportPDF, [this] { callHost(actions_().exportAction, true); });
            addMenuItem(menu, strings_().exportTxt, [this] { callHost(actions_().exportAction, false); });
        });
    });
    return shownWhen([this] { return actions_().exportAction != nullptr; }, button);
}

} // namespace zv
