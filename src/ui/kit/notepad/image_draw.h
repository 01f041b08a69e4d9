#pragma once

#include "ui/kit/notepad/image_host.h"

#include <QPainter>

namespace zv::ZVNoteImageDraw {

/// Draws an image into `frame` in the look that it has now. `seconds` turns the spinner of one that waits.
void image(QPainter& painter, const QRectF& frame, const ZVNoteImageRef& ref, const ZVNoteImageHost& host,
           double seconds);

/// "1.2 / 5.0 MB"
[[nodiscard]] QString progressText(int done, int total, const ZVNoteImageStrings& strings);

/// The frame and the handles of a selected image.
void drawSelection(QPainter& painter, const QRectF& frame);
void drawLoupe(QPainter& painter, const QRectF& rect);

} // namespace zv::ZVNoteImageDraw
