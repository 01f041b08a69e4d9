#pragma once

#include "base/notes/note_format.h"

#include <map>
#include <optional>

namespace zv {

/// What the notepad's format bar shows for a selection.
struct ZVNoteBarState {
    std::map<ZVNoteBits, ZVNoteMix> bits; ///< of bold, italic, underline and strike
    ZVNoteFont font = ZVNoteFont::sf;
    ZVNoteStyle style = ZVNoteStyle::body;
    std::optional<ZVNoteSize> size = ZVNoteSize::m; ///< none when mixed
    ZVNoteMarker marker = ZVNoteMarker::copper;     ///< the colour that the highlight button applies
    bool markerOn = false;
    bool enabled = true;

    [[nodiscard]] static ZVNoteBarState of(const ZVNoteFormat& format, const QString& text, NoteRange sel,
                                           ZVNoteMarker marker);

    bool operator==(const ZVNoteBarState&) const = default;
};

} // namespace zv
