#pragma once

// How a note's text and format become styled text, for the editor, the static picture and the PDF alike.

#include "ui/kit/design/palette.h"
#include "ui/kit/notepad/note_document.h"

#include <QFont>

#include <map>
#include <memory>
#include <optional>

namespace zv {

[[nodiscard]] inline ZVRGB zvrgb(ZVNoteMarker marker) {
    return ZVRGB(rgb(marker));
}

namespace ZVNoteText {

inline constexpr ZVRGB markerInk{NoteColors::inkRGB};
inline constexpr ZVRGB subColor{0xE7C3A4};
inline constexpr const char* serifFamily = "serif";
inline constexpr const char* monoFamily = "monospace";

/// The space above a note's first line, at zoom 1.
inline constexpr double inset = 14;

[[nodiscard]] double size(ZVNoteStyle style);
[[nodiscard]] QFont font(ZVNoteStyle style, ZVNoteFont face, ZVNoteBits bits, double zoom);

/// Replaces all formats of `document`. `names`, by site, say who set a marker. Without `images`, the
/// places of images stay empty.
void restyle(ZVNoteDocument& document, const ZVNoteFormat& format, double zoom, const std::map<int, QString>& names,
             const std::optional<ZVNoteImageHost>& images);

/// The same for the paragraphs that meet [`from`, `to`), in UTF-16 offsets, alone: the rest keeps its formats.
/// The cost is that of those paragraphs and of the format, not of the whole note.
void restyle(ZVNoteDocument& document, const ZVNoteFormat& format, double zoom, const std::map<int, QString>& names,
             const std::optional<ZVNoteImageHost>& images, int from, int to);

[[nodiscard]] std::unique_ptr<ZVNoteDocument> attributed(const QString& text, const ZVNoteFormat& format, double zoom,
                                                         const std::map<int, QString>& names,
                                                         const std::optional<ZVNoteImageHost>& images);

} // namespace ZVNoteText
} // namespace zv
