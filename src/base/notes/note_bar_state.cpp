#include "base/notes/note_bar_state.h"

namespace zv {

ZVNoteBarState ZVNoteBarState::of(const ZVNoteFormat& format, const QString& text, NoteRange sel, ZVNoteMarker marker) {
    ZVNoteBarState bar{.font = format.font(sel),
                       .style = format.style(ZVNoteFormat::para(sel.lower, text)),
                       .size = format.size(sel),
                       .marker = marker,
                       .markerOn = format.highlighted(sel)};
    for (const ZVNoteBits flag : {ZVNoteBits::bold, ZVNoteBits::italic, ZVNoteBits::underline, ZVNoteBits::strike}) {
        bar.bits[flag] = format.state(flag, sel);
    }
    return bar;
}

} // namespace zv
