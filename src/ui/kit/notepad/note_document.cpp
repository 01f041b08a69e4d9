#include "ui/kit/notepad/note_document.h"

#include <QTextBlock>
#include <QTextFrame>

#include <algorithm>

namespace zv {
namespace {

/// What the document holds in place of a character that it would take for the end of a paragraph.
QChar standInFor(QChar character) {
    constexpr char16_t kZeroWidthSpace = 0x200B;
    constexpr char16_t kFrameBegin = 0xFDD0;
    constexpr char16_t kFrameEnd = 0xFDD1;
    switch (character.unicode()) {
    case QChar::CarriageReturn: return kZeroWidthSpace;
    case QChar::ParagraphSeparator: return QChar::LineSeparator;
    case kFrameBegin:
    case kFrameEnd: return QChar::ReplacementCharacter;
    default: return character;
    }
}

QString originalText(const QTextFragment& fragment) {
    const QVariant original = fragment.charFormat().property(ZVNoteText::originalKey);
    if (!original.isValid()) return fragment.text();
    // What is typed after a stand-in inherits its format, and has to stay as it is.
    return fragment.text().replace(standInFor(original.toChar()), original.toChar());
}

} // namespace

ZVNoteDocument::ZVNoteDocument(QObject* parent) : QTextDocument(parent) {
    setUndoRedoEnabled(false);
    setDocumentMargin(0);
    setUseDesignMetrics(true);
    new ZVNoteImageCell(this);
}

QString ZVNoteDocument::text() const {
    QString result;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        if (block != begin()) result += '\n';
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) result += originalText(piece.fragment());
    }
    return result;
}

QTextCursor ZVNoteDocument::select(int from, int to) {
    QTextCursor cursor(this);
    cursor.setPosition(std::clamp(from, 0, length()));
    cursor.setPosition(std::clamp(to, 0, length()), QTextCursor::KeepAnchor);
    return cursor;
}

void ZVNoteDocument::replace(int from, int to, const QString& text) {
    QString held = text;
    std::ranges::transform(held, held.begin(), standInFor);

    QTextCursor cursor = select(from, to);
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(ZVNoteText::originalKey);
    format.clearProperty(QTextFormat::ObjectType);

    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(held, format);
    for (int index = 0; index < text.size(); ++index) {
        if (held[index] == text[index]) continue;
        format.setProperty(ZVNoteText::originalKey, text[index]);
        select(from + index, from + index + 1).setCharFormat(format);
    }
    cursor.endEditBlock();
}

void ZVNoteDocument::resetFormat(int from, int to, const QTextCharFormat& format) {
    std::vector<std::pair<QTextCursor, QTextCharFormat>> standIns;
    for (auto piece = findBlock(from).begin(); !piece.atEnd(); ++piece) {
        const QTextFragment fragment = piece.fragment();
        const QVariant original = fragment.charFormat().property(ZVNoteText::originalKey);
        if (!original.isValid()) continue;
        standIns.emplace_back(select(fragment.position(), fragment.position() + fragment.length()), QTextCharFormat());
        standIns.back().second.setProperty(ZVNoteText::originalKey, original);
    }
    select(from, to).setCharFormat(format);
    for (auto& [cursor, original] : standIns) cursor.mergeCharFormat(original);
}

QTextCharFormat ZVNoteDocument::formatAt(int offset) const {
    for (auto piece = findBlock(offset).begin(); !piece.atEnd(); ++piece) {
        if (piece.fragment().contains(offset)) return piece.fragment().charFormat();
    }
    return {};
}

std::optional<ZVNoteImageAttachment> ZVNoteDocument::attachment(int offset) const {
    if (characterAt(offset) != QChar::ObjectReplacementCharacter) return std::nullopt;
    return ZVNoteImageAttachment::of(formatAt(offset));
}

void ZVNoteDocument::setInset(double points) {
    QTextFrameFormat format = rootFrame()->frameFormat();
    format.setTopMargin(points);
    format.setBottomMargin(points);
    rootFrame()->setFrameFormat(format);
}

} // namespace zv
