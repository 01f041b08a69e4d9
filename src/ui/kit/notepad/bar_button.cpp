#include "ui/kit/notepad/bar_button.h"

#include "ui/kit/design/symbols.h"

namespace zv {

NoteGlyph letterGlyph(const QString& letter, const QFont& font) {
    return [letter, font](QPainter& painter, const QRectF& bounds, const ZVRGB& ink) {
        painter.setFont(font);
        painter.setPen(ink.color());
        painter.drawText(bounds, Qt::AlignCenter, letter);
    };
}

NoteGlyph symbolGlyph(const QString& name, const Font& font) {
    return [name, font](QPainter& painter, const QRectF& bounds, const ZVRGB& ink) {
        paintSymbol(painter, bounds, name, font.size, ink, font.weight);
    };
}

NoteGlyphButton::NoteGlyphButton(LiveText label, QSize size, NoteGlyph glyph, const ZVRGB& ink, Action action)
    : Button(std::move(action)), glyph_(std::move(glyph)), ink_(ink) {
    setFixedSize(size);
    followName(label);
    followHelp(label);
}

void NoteGlyphButton::paint(QPainter& painter) {
    glyph_(painter, bounds(), pressedFill(ink_));
}

ZVNoteBarButton::ZVNoteBarButton(LiveText label, Live<ZVNoteMix> state, int width, Live<ZVNoteStrings> strings,
                                 Action act, NoteGlyph content)
    : Button(std::move(act)), state_(std::move(state)), strings_(std::move(strings)), content_(std::move(content)) {
    setFixedSize(width, side);
    setAttribute(Qt::WA_Hover);
    followName(label);
    followHelp(label);
    follow(state_);
}

Accessibility ZVNoteBarButton::accessibility() {
    const ZVNoteStrings strings = strings_();
    Accessibility description = Button::accessibility();
    switch (state_()) {
    case ZVNoteMix::off: description.value = strings.stateOff; break;
    case ZVNoteMix::on: description.value = strings.stateOn; break;
    case ZVNoteMix::mixed: description.value = strings.stateMixed; break;
    }
    return description;
}

void ZVNoteBarButton::paint(QPainter& painter) {
    const ZVNoteMix state = state_();
    if (isHovered()) fillShape(painter, {bounds(), 5}, ZVVantrell::line);
    const ZVRGB ink = state != ZVNoteMix::off || isHovered() ? ZVVantrell::text : ZVVantrell::scaleText;
    content_(painter, bounds(), ink.opacity(state == ZVNoteMix::mixed ? 0.6 : 1));
}

} // namespace zv
