#pragma once

#include "ui/kit/notepad/image_attachment.h"

#include <QTextCursor>
#include <QTextDocument>

#include <optional>

namespace zv {

/// The properties of a note's character formats.
namespace ZVNoteText {
enum Key {
    markerKey = QTextFormat::UserProperty, ///< the colour of the highlight
    markerNameKey,                         ///< who set it; Qt would read its own tooltips as markup
    attachmentKey,
    originalKey, ///< the character that this one stands in for
};
} // namespace ZVNoteText

/// Styled text that gives back exactly the text that was put in, with the same UTF-16 offsets.
///
/// A QTextDocument turns some characters into paragraph breaks, and others into spaces on the way out.
/// In a shared note each of those would travel as an edit that nobody made.
class ZVNoteDocument : public QTextDocument {
public:
    explicit ZVNoteDocument(QObject* parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] int length() const { return characterCount() - 1; }

    /// A cursor that selects from one offset to another, each held to the text.
    [[nodiscard]] QTextCursor select(int from, int to);
    void replace(int from, int to, const QString& text);

    /// Gives a stretch of one paragraph this format and no other.
    void resetFormat(int from, int to, const QTextCharFormat& format);
    [[nodiscard]] QTextCharFormat formatAt(int offset) const;
    [[nodiscard]] std::optional<ZVNoteImageAttachment> attachment(int offset) const;

    /// Empty space above and below the text.
    void setInset(double points);
};

} // namespace zv
