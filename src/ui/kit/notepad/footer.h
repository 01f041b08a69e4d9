#pragma once

#include "ui/kit/notepad/note_strings.h"
#include "ui/kit/notepad/tab_strip.h"

namespace zv {

/// The strip under a note: who marks in which colour, and the reader's own zoom, in percent.
/// Ctrl with minus or equals steps the zoom when nothing else in the window takes the keys.
class ZVNoteFooter : public View {
    Q_OBJECT

public:
    ZVNoteFooter(Live<ZVNoteLegend::Entries> legend, Binding<int> zoom, Live<ZVNoteStrings> strings,
                 QWidget* parent = nullptr);
};

} // namespace zv
