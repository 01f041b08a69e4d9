#pragma once

#include "ui/kit/notepad/note_layout.h"

#include <optional>

/// The other side's caret: a bar with a dot in its colour, and its name where that covers no text.
namespace zv::ZVNoteDraw {

struct CaretPlace {
    QRectF bar;
    std::optional<QRectF> label; ///< none without a name, or without room for it
};

[[nodiscard]] CaretPlace place(const ZVNotePeerCaret& peer, const ZVNoteLayoutManager& layout);
void caret(QPainter& painter, const ZVNotePeerCaret& peer, const ZVNoteLayoutManager& layout);

} // namespace zv::ZVNoteDraw
