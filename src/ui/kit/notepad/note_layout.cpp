#include "ui/kit/notepad/note_layout.h"

#include "ui/kit/design/paint.h"

#include <QAbstractTextDocumentLayout>

#include <algorithm>

namespace zv {
namespace {

constexpr ZVRGB kSelectionFill{0x6B6661};

// Text that an input method is still composing lies in a paragraph's layout, but not in the document.

int layoutIndexOf(const QTextBlock& block, int offset) {
    const QTextLayout& layout = *block.layout();
    const int index = offset - block.position();
    return index > layout.preeditAreaPosition() ? index + static_cast<int>(layout.preeditAreaText().size()) : index;
}

int offsetOf(const QTextBlock& block, int layoutIndex) {
    const QTextLayout& layout = *block.layout();
    const int composedBefore =
        std::clamp(layoutIndex - layout.preeditAreaPosition(), 0, static_cast<int>(layout.preeditAreaText().size()));
    return block.position() + layoutIndex - composedBefore;
}

void drawSelectionFill(QPainter& painter, const NoteLine& line, NoteSpan selection) {
    constexpr double kLineFeedWidth = 5;
    const bool endsParagraph = line.span.to == line.block.position() + line.block.length() - 1;
    const bool hasLineFeed = endsParagraph && selection.from <= line.span.to && line.span.to < selection.to;
    const auto letters = line.rectOf(selection);
    if (!letters && !hasLineFeed) return;

    const QRectF rect = letters.value_or(QRectF(line.x(line.span.to), line.rect.top(), 0, line.rect.height()));
    fillShape(painter, {rect.adjusted(-1, 1, hasLineFeed ? kLineFeedWidth : 1, -1), 2}, kSelectionFill);
}

void drawMarkers(QPainter& painter, const NoteLine& line) {
    for (auto piece = line.block.begin(); !piece.atEnd(); ++piece) {
        const QTextFragment fragment = piece.fragment();
        const QColor color = fragment.charFormat().colorProperty(ZVNoteText::markerKey);
        if (!color.isValid()) continue;
        const auto rect = line.rectOf({fragment.position(), fragment.position() + fragment.length()});
        if (rect) fillShape(painter, {rect->adjusted(-2, 0, 2, 0), 3}, color);
    }
}

/// Qt colours a selection only when it draws a whole paragraph.
void drawSelectedParagraph(QPainter& painter, const QTextBlock& block, NoteSpan selection) {
    QTextLayout::FormatRange range;
    range.start = layoutIndexOf(block, std::max(selection.from, block.position()));
    range.length = layoutIndexOf(block, selection.to) - range.start;
    range.format.setForeground(Qt::white);
    block.layout()->draw(&painter, {}, {range});
}

} // namespace

double NoteLine::x(int offset) const {
    return block.layout()->position().x() +
           line.cursorToX(layoutIndexOf(block, std::clamp(offset, span.from, span.to)));
}

std::optional<QRectF> NoteLine::rectOf(NoteSpan part) const {
    if (std::max(part.from, span.from) >= std::min(part.to, span.to)) return std::nullopt;
    return QRectF(QPointF(x(part.from), rect.top()), QPointF(x(part.to), rect.bottom())).normalized();
}

ZVNoteLayoutManager::ZVNoteLayoutManager(const ZVNoteDocument& document) : document_(document) {
    // Asking for the size finishes a layout that Qt would otherwise do in steps.
    static_cast<void>(document.documentLayout()->documentSize());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout& layout = *block.layout();
        for (int index = 0; index < layout.lineCount(); ++index) {
            const QTextLine line = layout.lineAt(index);
            const NoteSpan span{offsetOf(block, line.textStart()),
                                offsetOf(block, line.textStart() + line.textLength())};
            lines_.push_back({block, line, span, line.naturalTextRect().translated(layout.position())});
        }
    }
}

std::span<const NoteLine> ZVNoteLayoutManager::linesMeeting(const QRectF& area) const {
    const auto isAbove = [&area](const NoteLine& line) { return line.rect.bottom() < area.top(); };
    const auto isNotBelow = [&area](const NoteLine& line) { return line.rect.top() <= area.bottom(); };
    const auto first = std::ranges::partition_point(lines_, isAbove);
    return {first, std::partition_point(first, lines_.end(), isNotBelow)};
}

std::size_t ZVNoteLayoutManager::lineIndexAt(int offset) const {
    const auto next =
        std::ranges::partition_point(lines_, [offset](const NoteLine& line) { return line.span.from <= offset; });
    return next == lines_.begin() ? 0 : static_cast<std::size_t>(next - lines_.begin() - 1);
}

std::optional<int> ZVNoteLayoutManager::characterAt(QPointF point) const {
    for (const NoteLine& line : linesMeeting(QRectF(point, point))) {
        if (!line.rect.contains(point)) continue;
        const double x = point.x() - line.block.layout()->position().x();
        return offsetOf(line.block, line.line.xToCursor(x, QTextLine::CursorOnCharacter));
    }
    return std::nullopt;
}

std::optional<QRectF> ZVNoteLayoutManager::imageFrame(int offset) const {
    const auto attachment = document_.attachment(offset);
    if (!attachment || lines_.empty()) return std::nullopt;
    const NoteLine& line = lines_[lineIndexAt(offset)];
    const QSizeF size = ZVNoteImageCell::cellSize(document_, attachment->ref);
    const double left = std::min(line.x(offset), line.x(offset + 1));
    return QRectF(QPointF(left, line.rect.top() + line.line.ascent() - size.height()), size);
}

void ZVNoteLayoutManager::draw(QPainter& painter, std::span<const NoteLine> lines, NoteSpan selection) const {
    // A lone image shows that it is selected by a frame.
    if (selection.to == selection.from + 1 && document_.attachment(selection.from)) selection = {};

    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    for (const NoteLine& line : lines) {
        drawSelectionFill(painter, line, selection);
        drawMarkers(painter, line);
    }

    painter.setPen(ZVVantrell::text.color());
    QTextBlock drawnWhole;
    for (const NoteLine& line : lines) {
        const QTextBlock& block = line.block;
        if (std::max(selection.from, block.position()) >= std::min(selection.to, block.position() + block.length())) {
            line.line.draw(&painter, block.layout()->position());
        } else if (std::exchange(drawnWhole, block) != block) {
            drawSelectedParagraph(painter, block, selection);
        }
    }
}

} // namespace zv
