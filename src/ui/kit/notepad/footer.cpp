#include "ui/kit/notepad/footer.h"

#include "base/notes/note_preferences.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/notepad/bar_button.h"

#include <QShortcut>

namespace zv {
namespace {

QWidget* stepButton(LiveText label, double glyphSize, std::initializer_list<Qt::Key> keys, Live<bool> keyIsOurs,
                    const Binding<int>& zoom, int change) {
    const auto step = [zoom, change] { zoom.set(ZVNoteZoom::clamp(std::int64_t{zoom.get()} + change)); };
    auto* button =
        new NoteGlyphButton(std::move(label), {22, 24}, letterGlyph("A", Font{glyphSize}), ZVVantrell::textDim, step);
    auto* shortcut = new QShortcut(button);
    QList<QKeySequence> sequences;
    for (const Qt::Key key : keys) sequences.append(QKeySequence(Qt::CTRL | key));
    shortcut->setKeys(sequences);
    QObject::connect(shortcut, &QShortcut::activated, button, &Button::click);
    observe(shortcut, [shortcut, keyIsOurs = std::move(keyIsOurs)] { shortcut->setEnabled(keyIsOurs()); });
    return button;
}

} // namespace

ZVNoteFooter::ZVNoteFooter(Live<ZVNoteLegend::Entries> legend, Binding<int> zoom, Live<ZVNoteStrings> strings,
                           Live<bool> withKeys, QWidget* parent)
    : View(parent) {
    // The keypad's minus and plus count as minus and equals, as for the window's shortcuts. Qt matches a keypad key
    // as the key that types the same character: its minus is minus, but its plus is plus, which equals is not; and
    // equals with Shift, which the window's shortcuts count as equals too, is plus as well.
    auto* smaller =
        stepButton([strings] { return strings().smaller; }, 11, {Qt::Key_Minus}, withKeys, zoom, -ZVNoteZoom::step);
    auto* larger = stepButton([strings] { return strings().larger; }, 15, {Qt::Key_Equal, Qt::Key_Plus}, withKeys, zoom,
                              ZVNoteZoom::step);
    auto* percent =
        new Label([zoom] { return QString("%1 %").arg(zoom.get()); }, Font{11}.numbers(), ZVVantrell::textDim);
    percent->aligned(Qt::AlignHCenter)->setMinimumWidth(40);

    const LiveText sizeLabel = [strings] { return strings().sizeLabel; };
    View* control = box(row({.spacing = 2}, {smaller, percent, larger}));
    control->followName(sizeLabel);
    control->followHelp(sizeLabel);

    setLayout(row({.spacing = 8}, {new ZVNoteLegend(std::move(legend)), stretch(4), control}));
    setFixedHeight(ZVNoteHeader::footerHeight);
}

} // namespace zv
