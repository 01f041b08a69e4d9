#pragma once

#include "runtime/clock.h"
#include "ui/kit/design/live.h"
#include "ui/kit/notepad/edit_history.h"
#include "ui/kit/notepad/note_layout.h"

#include <QTextEdit>

namespace zv {

/// The typing half of the notepad's text view. Qt moves the caret and talks to the input method; the
/// text's exactness, undo and all painting are ours.
class NoteTextEdit : public QTextEdit {
    Q_OBJECT

public:
    // Called for what the user does, never for `showText`.
    std::function<void(const QString& text)> onText;
    std::function<void(NoteRange selection)> onSelect;

    /// Called before an edit, so that it is never made to a text which the host has already replaced.
    Action beforeEdit;

    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] ZVNoteDocument& note() const { return *note_; }

    /// Shows the host's text and lets `restyle` format it. The scroll position and a running composition
    /// stay, and so does the undo history unless this is `anotherNote`.
    void showText(const QString& text, bool anotherNote, const std::function<void(ZVNoteDocument&)>& restyle);

    /// From the viewport's coordinates to the document's.
    [[nodiscard]] QPointF toDocument(QPointF point) const;

    /// Puts the caret and the selection where the host holds them, in Unicode scalars of the text shown.
    void select(NoteRange selection);

protected:
    NoteTextEdit(Clock& clock, QWidget* parent);

    /// Draws what lies over the text, in the document's coordinates.
    virtual void paintOverText(QPainter& painter, const ZVNoteLayoutManager& layout) = 0;

    [[nodiscard]] NoteSpan selection() const;
    void replaceSelection(const QString& text);
    /// Shows where a drop would land; none when the drag is over.
    void setDropPoint(std::optional<QPoint> point);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void report();
    [[nodiscard]] NoteRange selectedScalars() const;
    void stepHistory(bool back);
    void restartBlinking();
    [[nodiscard]] QRect caretRect() const;

    Clock& clock_;
    ZVNoteDocument* note_;
    QString text_;
    NoteRange reportedSelection_;
    NoteEditHistory history_;
    bool applying_ = false;
    bool caretLit_ = false;
    Timer blink_;
    std::optional<QPoint> dropPoint_;
};

} // namespace zv
