#include "ui/kit/notepad/note_text_edit.h"

#include "base/notes/note_ops.h"
#include "runtime/text.h"
#include "ui/kit/notepad/note_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace zv {
namespace {

constexpr int kCaretWidth = 2;

/// What an input method is composing. Qt keeps it in the layout of one paragraph, at a fixed index.
class Composition {
public:
    /// Lifts it out of the text.
    explicit Composition(const QTextCursor& caret) {
        QTextLayout& layout = *caret.block().layout();
        text_ = layout.preeditAreaText();
        if (text_.isEmpty()) return;
        formats_ = layout.formats();
        for (auto& range : formats_) range.start -= layout.preeditAreaPosition();
        layout.setPreeditArea(-1, {});
        layout.clearFormats();
    }

    void putAt(const QTextCursor& caret) {
        if (text_.isEmpty()) return;
        const QTextBlock block = caret.block();
        for (auto& range : formats_) range.start += caret.positionInBlock();
        block.layout()->setPreeditArea(caret.positionInBlock(), text_);
        block.layout()->setFormats(formats_);
        caret.document()->markContentsDirty(block.position(), block.length());
    }

private:
    QString text_;
    QList<QTextLayout::FormatRange> formats_;
};

QString withoutImages(QString text) {
    return text.remove(QChar::ObjectReplacementCharacter);
}

} // namespace

NoteTextEdit::NoteTextEdit(Clock& clock, QWidget* parent)
    : QTextEdit(parent), clock_(clock), note_(new ZVNoteDocument(this)) {
    note_->setInset(ZVNoteText::inset);
    setDocument(note_);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setCursorWidth(0);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    for (const auto signal :
         {&QTextEdit::textChanged, &QTextEdit::cursorPositionChanged, &QTextEdit::selectionChanged}) {
        connect(this, signal, this, &NoteTextEdit::report);
    }
}

void NoteTextEdit::showText(const QString& text, bool anotherNote,
                            const std::function<void(ZVNoteDocument&)>& restyle) {
    const QScopedValueRollback applying(applying_, true);
    const int scroll = verticalScrollBar()->value();
    int anchor = textCursor().anchor();
    int caret = textCursor().position();
    Composition composition(textCursor());

    if (text != text_) {
        const NoteEdit edit = NoteEdit::between(text_, text);
        note_->replace(edit.at, edit.removedEnd(), edit.inserted);
        history_.recordPeers(edit);
        text_ = text;
        // A caret stays with its text, so that typing goes on in place. A selection keeps its offsets:
        // the host holds them too, and formats by them.
        const bool behindEdit = caret > edit.at && caret >= edit.removedEnd();
        if (anchor == caret && behindEdit && !anotherNote) anchor = caret += edit.growth();
    }
    if (anotherNote) history_ = {};
    restyle(*note_);

    setTextCursor(note_->select(anchor, caret));
    composition.putAt(textCursor());
    reportedSelection_ = selectedScalars();
    // Asking for the size finishes the layout, and with it the scroll bar's range.
    static_cast<void>(note_->size());
    verticalScrollBar()->setValue(scroll);
    viewport()->update();
}

QPointF NoteTextEdit::toDocument(QPointF point) const {
    return point + QPointF(0, verticalScrollBar()->value());
}

void NoteTextEdit::select(NoteRange selection) {
    // Past the end of the text, the end.
    const auto at = [this](int scalars) { return static_cast<int>(utf16Offset(text_, scalars)); };
    QTextCursor cursor = textCursor();
    cursor.setPosition(at(selection.lower));
    cursor.setPosition(at(selection.isEmpty() ? selection.lower : selection.upper), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

NoteSpan NoteTextEdit::selection() const {
    return {textCursor().selectionStart(), textCursor().selectionEnd()};
}

NoteRange NoteTextEdit::selectedScalars() const {
    const auto [from, to] = selection();
    return ZVNotePos::scalars(text_, from, to - from);
}

void NoteTextEdit::replaceSelection(const QString& text) {
    const auto [from, to] = selection();
    note_->replace(from, to, text);
    ensureCursorVisible();
}

void NoteTextEdit::report() {
    if (applying_) return;
    restartBlinking();
    viewport()->update();

    if (const QString now = note_->text(); now != text_) {
        history_.recordOwn(NoteEdit::between(text_, now, textCursor().position()));
        text_ = now;
        callHost(onText, ZVNoteOps::cleanText(now));
    }
    const NoteRange selected = selectedScalars();
    if (std::exchange(reportedSelection_, selected) != selected) callHost(onSelect, selected);
}

void NoteTextEdit::stepHistory(bool back) {
    callHost(beforeEdit);
    const auto edit = back ? history_.undo() : history_.redo();
    if (!edit) return;
    {
        const QScopedValueRollback applying(applying_, true);
        note_->replace(edit->at, edit->removedEnd(), edit->inserted);
        setTextCursor(note_->select(edit->insertedEnd(), edit->insertedEnd()));
    }
    text_ = note_->text();
    callHost(onText, ZVNoteOps::cleanText(text_));
    report();
}

void NoteTextEdit::keyPressEvent(QKeyEvent* event) {
    callHost(beforeEdit);
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        stepHistory(event->matches(QKeySequence::Undo));
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        // On an empty line Qt would clear the format instead, and with Shift it would insert U+2028.
        replaceSelection("\n");
    } else {
        QTextEdit::keyPressEvent(event);
    }
}

void NoteTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    callHost(beforeEdit);
    QTextEdit::inputMethodEvent(event);
    viewport()->update();
}

void NoteTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    const auto takeOver = [this, menu](const char* name, bool back, bool enabled) {
        auto* item = menu->findChild<QAction*>(name);
        if (!item) return;
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, back] { stepHistory(back); });
    };
    takeOver("edit-undo", true, history_.canUndo());
    takeOver("edit-redo", false, history_.canRedo());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMimeData* NoteTextEdit::createMimeDataFromSelection() const {
    const auto [from, to] = selection();
    auto* data = new QMimeData;
    data->setText(withoutImages(text_.mid(from, to - from)));
    return data;
}

void NoteTextEdit::insertFromMimeData(const QMimeData* source) {
    const QString pasted = withoutImages(source->text());
    if (!pasted.isEmpty()) replaceSelection(pasted);
}

void NoteTextEdit::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    restartBlinking();
}

void NoteTextEdit::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    restartBlinking();
}

void NoteTextEdit::restartBlinking() {
    const auto light = [this](bool lit) {
        caretLit_ = lit;
        viewport()->update(caretRect());
    };
    caretLit_ = hasFocus();
    viewport()->update();
    const double halfPeriod = QApplication::cursorFlashTime() / 2000.0;
    blink_ = hasFocus() && halfPeriod > 0 ? clock_.every(halfPeriod, [this, light] { light(!caretLit_); }) : Timer();
}

void NoteTextEdit::setDropPoint(std::optional<QPoint> point) {
    dropPoint_ = point;
    viewport()->update();
}

QRect NoteTextEdit::caretRect() const {
    const QRect place = dropPoint_ ? cursorRect(cursorForPosition(*dropPoint_)) : cursorRect();
    return {std::min(place.left(), viewport()->width() - kCaretWidth), place.top(), kCaretWidth, place.height()};
}

void NoteTextEdit::paintEvent(QPaintEvent* event) {
    const ZVNoteLayoutManager layout(*note_);
    const QPointF scrolled = toDocument({});
    QPainter painter(viewport());
    painter.translate(-scrolled);
    layout.draw(painter, layout.linesMeeting(QRectF(event->rect()).translated(scrolled)), selection());
    paintOverText(painter, layout);
    if (dropPoint_ || (caretLit_ && !textCursor().hasSelection())) {
        painter.fillRect(QRectF(caretRect()).translated(scrolled), ZVVantrell::copper.color());
    }
}

} // namespace zv
