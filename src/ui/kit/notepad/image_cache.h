#pragma once

#include "ui/kit/notepad/image_host.h"

#include <QImage>

/// The pixels of note images. An image and its file are named by its hash, so an entry never goes stale; the least
/// used ones go when the cache is full. What cannot be made is null. Main thread.
namespace zv::ZVNoteImageDraw {

/// Decodes the file once.
[[nodiscard]] QImage bitmap(const QString& path);

/// The picture resampled to `pixels`, which a painter would do coarsely, and at every repaint.
[[nodiscard]] QImage resampled(const QString& path, QSize pixels);

/// The preview that travels ahead of an image, enlarged, blurred and darkened.
[[nodiscard]] QImage blurred(const QString& id, const ZVNoteImageHost& host, QSize size);

} // namespace zv::ZVNoteImageDraw
