#include "base/notes/note_position.h"

#include "runtime/text.h"

#include <algorithm>

namespace zv::ZVNotePos {

int utf16(const QString& text, int scalar) {
    return int(utf16Offset(text, scalar));
}

int scalar(const QString& text, qsizetype utf16) {
    return int(scalarCount(QStringView(text).first(std::clamp<qsizetype>(utf16, 0, text.size()))));
}

NoteRange scalars(const QString& text, qsizetype utf16Location, qsizetype utf16Length) {
    const int lower = scalar(text, utf16Location);
    return {lower, std::max(lower, scalar(text, utf16Location + utf16Length))};
}

} // namespace zv::ZVNotePos
