#pragma once

#include "base/notes/note_format.h"

#include <QRectF>

/// Where an image of a note, and the controls on it, lie. In points.
namespace zv::NoteImageGeometry {

/// An image spans its line and keeps its proportions, unless that makes it a sliver or a tower.
[[nodiscard]] QSizeF size(const ZVNoteImageRef& ref, double lineWidth);

/// The badge that shows a transfer's progress, and cancels or restarts it.
[[nodiscard]] QRectF centerButton(const QRectF& frame);
[[nodiscard]] QRectF deliveredBadge(const QRectF& frame);

} // namespace zv::NoteImageGeometry
