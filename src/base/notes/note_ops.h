#pragma once

#include "base/notes/image_status.h"
#include "base/notes/note_position.h"
#include "base/notes/note_vocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>

/// Everything done to the notebook other than typing travels as an edit packet: a header, then one line
/// for each change. Each builder returns one such line with its line feed.
namespace zv::ZVNoteOps {

/// The notebook tells a packet from a tab's text by the first character.
inline constexpr const char* header = "\001T13\n";

/// How long the peer's caret stays after its last presence.
inline constexpr double peerCaretSeconds = 5;

[[nodiscard]] QString packet(const QStringList& lines);

[[nodiscard]] QString mark(NoteRange range, ZVNoteBits flag, bool on);
[[nodiscard]] QString size(NoteRange range, ZVNoteSize size);
[[nodiscard]] QString font(NoteRange range, ZVNoteFont font);

/// None clears the highlight.
[[nodiscard]] QString marker(NoteRange range, std::optional<ZVNoteMarker> color);
[[nodiscard]] QString image(int position, const ZVImageHandle& handle);
[[nodiscard]] QString para(NoteRange range, ZVNoteStyle style);
[[nodiscard]] QString presence(int caret, int sel, bool typing, bool left);
[[nodiscard]] QString rename(QString name);
[[nodiscard]] QString newTab(QString name);

/// Makes sure that a typed text cannot be taken for a packet.
[[nodiscard]] QString cleanText(const QString& text);

} // namespace zv::ZVNoteOps
