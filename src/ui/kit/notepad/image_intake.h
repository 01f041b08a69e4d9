#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

class QMimeData;
class QWidget;

/// Gathers the bytes of pictures that are pasted, dropped or chosen. Whether they are fit for a note is
/// for `ZVImagePrep` to say. Main thread.
namespace zv::ZVNoteImageIntake {

/// The formats that count as image data, the preferred one first.
inline constexpr const char* dataTypes[] = {"image/png", "image/tiff", "image/jpeg"};

/// Stops one byte past what preparation accepts, so that a huge file is refused without being read.
[[nodiscard]] std::optional<QByteArray> read(const QString& path);

/// Image files come before image data, and a paste that also holds text is text.
[[nodiscard]] std::vector<QByteArray> items(const QMimeData& board, bool forPaste);
[[nodiscard]] bool hasImage(const QMimeData& board, bool forPaste);

/// Whether a drop would bring a picture. Reads no content, so it can be asked at every move of a drag.
[[nodiscard]] bool offersImage(const QMimeData& board);

/// Runs a modal file dialog. Empty when the user cancels.
[[nodiscard]] std::vector<QByteArray> choose(const QString& title, QWidget* parent = nullptr);

} // namespace zv::ZVNoteImageIntake
