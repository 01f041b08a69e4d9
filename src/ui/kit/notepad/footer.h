#pragma once

#include "ui/kit/notepad/note_strings.h"
#include "ui/kit/notepad/tab_strip.h"

namespace zv {

/// Which of the footer's two zoom keys, Ctrl with minus and Ctrl with equals, are its own. A key that the window's
/// shortcuts give to something else is theirs, even while that cannot act: one key does one thing. Neither is while
/// something lies over the window that takes its keys.
struct ZVNoteFooterKeys {
    bool smaller = true;
    bool larger = true;
};

/// The strip under a note: who marks in which colour, and the reader's own zoom, in percent.
class ZVNoteFooter : public View {
    Q_OBJECT

public:
    ZVNoteFooter(Live<ZVNoteLegend::Entries> legend, Binding<int> zoom, Live<ZVNoteStrings> strings,
                 Live<ZVNoteFooterKeys> keys = ZVNoteFooterKeys{}, QWidget* parent = nullptr);
};

} // namespace zv
