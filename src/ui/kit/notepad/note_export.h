#pragma once

// A note as a file.

#include "ui/kit/notepad/image_host.h"

#include <QByteArray>
#include <QRectF>

#include <optional>
#include <span>

namespace zv::ZVNoteText {

inline constexpr QRectF pageA4{0, 0, 595, 842};

/// How many of `lines`, laid out one below the other, go on a page `pageHeight` tall: at least one line,
/// however tall, which is then scaled to fit, so that no line can hold up the rest of the note.
[[nodiscard]] std::size_t linesOnFirstPage(std::span<const QRectF> lines, double pageHeight);

/// The name to propose for the tab called `title`.
[[nodiscard]] QString fileName(const QString& title, bool pdf);

/// UTF-8, without the places of images.
[[nodiscard]] QByteArray txt(const QString& text);

/// Dark on white, with the markers and the images that are here. Empty when the document cannot be made.
[[nodiscard]] QByteArray pdf(const QString& text, const ZVNoteFormat& format, const QString& title,
                             const std::optional<ZVNoteImageHost>& images);

} // namespace zv::ZVNoteText
