#pragma once

// A note as a file.

#include "ui/kit/notepad/image_host.h"

#include <QByteArray>
#include <QRectF>

#include <optional>

namespace zv::ZVNoteText {

inline constexpr QRectF pageA4{0, 0, 595, 842};

/// The name to propose for the tab called `title`.
[[nodiscard]] QString fileName(const QString& title, bool pdf);

/// UTF-8, without the places of images.
[[nodiscard]] QByteArray txt(const QString& text);

/// Dark on white, with the markers and the images that are here. Empty when the document cannot be made.
[[nodiscard]] QByteArray pdf(const QString& text, const ZVNoteFormat& format, const QString& title,
                             const std::optional<ZVNoteImageHost>& images);

} // namespace zv::ZVNoteText
