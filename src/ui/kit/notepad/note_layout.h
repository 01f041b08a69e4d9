#pragma once

#include "ui/kit/notepad/note_document.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextLine>

#include <span>
#include <vector>

namespace zv {

/// From one UTF-16 offset up to another.
struct NoteSpan {
    int from = 0;
    int to = 0;
};

/// One laid-out line of a note, in the document's coordinates.
struct NoteLine {
    QTextBlock block;
    QTextLine line;
    NoteSpan span; ///< without the line feed
    QRectF rect;   ///< what the line uses, without the spacing below it

    /// Of the boundary before `offset`, which is held to the line.
    [[nodiscard]] double x(int offset) const;
    /// None when the line has nothing of `part`.
    [[nodiscard]] std::optional<QRectF> rectOf(NoteSpan part) const;
};

/// Measures and paints a note. The editor, the static picture and the PDF all draw through it.
/// It is good until the document changes.
class ZVNoteLayoutManager {
public:
    explicit ZVNoteLayoutManager(const ZVNoteDocument& document);

    [[nodiscard]] const ZVNoteDocument& document() const { return document_; }

    /// An empty paragraph has a line too. There are none before the document has a width.
    [[nodiscard]] std::span<const NoteLine> lines() const { return lines_; }
    [[nodiscard]] std::span<const NoteLine> linesMeeting(const QRectF& area) const;
    [[nodiscard]] std::size_t lineIndexAt(int offset) const;

    /// The offset of the character that covers `point`.
    [[nodiscard]] std::optional<int> characterAt(QPointF point) const;
    /// None when the character is no image.
    [[nodiscard]] std::optional<QRectF> imageFrame(int offset) const;

    /// Draws the selection's fill, the markers over it, and then the text and the images.
    void draw(QPainter& painter, std::span<const NoteLine> lines, NoteSpan selection = {}) const;

private:
    const ZVNoteDocument& document_;
    std::vector<NoteLine> lines_;
};

} // namespace zv
