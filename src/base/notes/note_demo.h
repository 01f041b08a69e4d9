#pragma once

#include "base/notes/note_format.h"

#include <QString>

/// A ready-made tab for the demo and for screenshots.
namespace zv::ZVNoteDemo {

struct Tab {
    QString text;
    ZVNoteFormat format;
    NoteRange selection;
    int peerCaret = 0;
    int copperEnd = 0; ///< the end of the line that the producer highlighted
    NoteRange chorus;  ///< its first line
};

/// A short song with a note on where to breathe.
[[nodiscard]] Tab lyrics(bool ru, int producerSite, int artistSite);

} // namespace zv::ZVNoteDemo
