#pragma once

#include <QString>

namespace zv {

/// Positions in a tab's text, counted in Unicode scalars. `upper` is not included; an empty range is a caret.
struct NoteRange {
    int lower = 0;
    int upper = 0;

    [[nodiscard]] bool isEmpty() const { return upper <= lower; }
    [[nodiscard]] int length() const { return isEmpty() ? 0 : upper - lower; }

    bool operator==(const NoteRange&) const = default;
};

/// Between the notepad's positions and an editor's UTF-16 offsets. Both are held to the text.
namespace ZVNotePos {

[[nodiscard]] int utf16(const QString& text, int scalar);

/// An offset inside a surrogate pair gives the position after it.
[[nodiscard]] int scalar(const QString& text, qsizetype utf16);
[[nodiscard]] NoteRange scalars(const QString& text, qsizetype utf16Location, qsizetype utf16Length);

} // namespace ZVNotePos
} // namespace zv
