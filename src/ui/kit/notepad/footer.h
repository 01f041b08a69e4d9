#pragma once

#include "ui/kit/notepad/note_strings.h"
#include "ui/kit/notepad/tab_strip.h"

namespace zv {

/// The strip under a note: who marks in which colour, and the reader's own zoom, in percent. Ctrl with minus or
/// equals, with equals and Shift, or with the keypad's minus or plus, steps the zoom while `withKeys` reads true: the
/// window's shortcuts see each key first and leave it here only when what they give it to cannot act, and something
/// that lies over the window takes its keys.
class ZVNoteFooter : public View {
    Q_OBJECT

public:
    ZVNoteFooter(Live<ZVNoteLegend::Entries> legend, Binding<int> zoom, Live<ZVNoteStrings> strings,
                 Live<bool> withKeys = true, QWidget* parent = nullptr);
};

} // namespace zv
