#include "engine/notebook/notebook.h"
#include "support/qt/spin.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/notepad/note_editor.h"
#include "ui/kit/notepad/note_text.h"
#include "ui/kit/notepad/note_text_view.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace zv::test {
namespace {

const QString kTricky = QString::fromUtf8("a😀b\r\nc\u00A0d\u2028e");

/// One side of a shared note: its notebook, and an editor that shows what the notebook holds.
struct Side {
    explicit Side(notebook::Role role) { zv_nt_init(book, role); }

    zv_nt book;
    notebook::Id tab = 0;
    Observable<QString> text;
    QStringList typed;             ///< what the editor reported
    QPointer<ZVNoteEditor> editor; ///< owned by the window that shows it, else by the test

    [[nodiscard]] QString held() { return QString::fromStdString(zv_nt_text(*zv_nt_find(book, tab))); }
};

/// A producer and a performer, linked, each with an editor of the one tab.
class SharedNote : public testing::Test {
protected:
    SharedNote() {
        zv_nt_link(producer.book, true);
        zv_nt_link(performer.book, true);
        producer.tab = performer.tab = zv_nt_tab_new(performer.book, "Lyrics");
        exchange();
        for (Side* side : {&producer, &performer}) {
            side->editor = new ZVNoteEditor({
                .text = [side] { return side->text(); },
                .label = "Notes",
                .onText =
                    [this, side](const QString& now) {
                        side->typed << now;
                        zv_nt_set_text(side->book, side->tab, now.toStdString());
                        exchange();
                    },
            });
        }
    }

    ~SharedNote() override {
        delete producer.editor;
        delete performer.editor;
    }

    void exchange() {
        const auto deliver = [](zv_nt& from, zv_nt& to) {
            const std::string_view waiting = zv_nt_out(from);
            zv_nt_rx(to, waiting);
            zv_nt_out_done(from, waiting.size());
        };
        while (!zv_nt_out(producer.book).empty() || !zv_nt_out(performer.book).empty()) {
            deliver(producer.book, performer.book);
            deliver(performer.book, producer.book);
        }
        // Not optimistic: an editor shows what its notebook holds afterwards.
        if (producer.tab != 0) {
            for (Side* side : {&producer, &performer}) side->text = side->held();
        }
    }

    static void putCaret(Side& side, int offset) {
        NoteTextView& view = *side.editor->textView();
        view.setTextCursor(view.note().select(offset, offset));
    }

    Side producer{notebook::Role::producer};
    Side performer{notebook::Role::performer};
};

TEST_F(SharedNote, ARealKeystrokeChangesTheTextByExactlyItsLetterAndBothSidesConverge) {
    if (!onRealDisplay()) return;
    // Characters that a text document would turn into others on the way out, held by a host of its own.
    Observable<QString> tricky{kTricky};
    QStringList trickyTyped;
    auto* solo = new ZVNoteEditor(
        {.text = [&] { return tricky(); }, .label = "Solo", .onText = [&](const QString& now) { trickyTyped << now; }});
    zv_nt_set_text(producer.book, producer.tab, "Verse\n");
    exchange();
    ViewHost host(box(column({.spacing = 8}, {grow(solo), grow(row({.spacing = 8}, {grow(producer.editor.get()),
                                                                                    grow(performer.editor.get())}))})),
                  QSize(640, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 60'000));
    ASSERT_EQ(solo->textView()->text(), kTricky);

    const auto typeInto = [](ZVNoteEditor* editor, int offset, const char* letter) {
        NoteTextView& view = *editor->textView();
        movePointerTo(&view);
        xdotool({"click", "1"});
        ASSERT_TRUE(spinUntil([&] { return view.hasFocus(); }));
        view.setTextCursor(view.note().select(offset, offset));
        xdotool({"type", letter});
    };
    typeInto(solo, 3, "x"); // after the emoji, which takes two UTF-16 units
    ASSERT_TRUE(spinUntil([&] { return !trickyTyped.isEmpty(); }));
    EXPECT_EQ(trickyTyped, QStringList{QString::fromUtf8("a😀xb\r\nc\u00A0d\u2028e")});

    typeInto(performer.editor, 5, "s");
    ASSERT_TRUE(spinUntil([&] { return !performer.typed.isEmpty(); }));
    typeInto(producer.editor, 0, "V");
    ASSERT_TRUE(spinUntil([&] { return !producer.typed.isEmpty(); }));
    settleViews();

    EXPECT_EQ(performer.typed, QStringList{"Verses\n"});
    EXPECT_EQ(producer.typed, QStringList{"VVerses\n"}) << "the performer's letter came back as an edit";
    for (Side* side : {&producer, &performer}) {
        EXPECT_EQ(side->held(), "VVerses\n");
        EXPECT_EQ(side->editor->textView()->text(), "VVerses\n");
        EXPECT_EQ(side->editor->textView()->note().text(), "VVerses\n");
    }
}

TEST_F(SharedNote, ThePeersTextReportsNothingKeepsTheScrollAndIsNeverUndone) {
    QString lines;
    for (int line = 0; line < 60; ++line) lines += QString("line %1\n").arg(line);
    zv_nt_set_text(producer.book, producer.tab, lines.toStdString());
    exchange();
    ViewHost host(performer.editor.get(), QSize(300, 200));
    NoteTextView& view = *performer.editor->textView();
    view.setFocus();
    putCaret(performer, static_cast<int>(lines.size()));
    settleViews();
    view.verticalScrollBar()->setValue(120);

    QTest::keyClick(&view, Qt::Key_X);
    ASSERT_EQ(performer.typed, QStringList{lines + 'x'});
    view.verticalScrollBar()->setValue(120);
    performer.typed.clear();

    zv_nt_set_text(producer.book, producer.tab, ("P" + lines + 'x').toStdString());
    exchange();
    settleViews();
    EXPECT_TRUE(performer.typed.isEmpty());
    EXPECT_EQ(view.verticalScrollBar()->value(), 120);
    EXPECT_EQ(view.text(), 'P' + lines + 'x');

    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(performer.typed, QStringList{'P' + lines}) << "undo took the peer's letter or left the own one";
    EXPECT_EQ(producer.held(), 'P' + lines);
}

TEST_F(SharedNote, ThePeersTextLeavesACompositionInPlaceAndItsCommitIsOneEdit) {
    zv_nt_set_text(producer.book, producer.tab, "ab");
    exchange();
    ViewHost host(performer.editor.get(), QSize(300, 200));
    NoteTextView& view = *performer.editor->textView();
    view.setFocus();
    putCaret(performer, 2);
    QInputMethodEvent composing("ё", {});
    QApplication::sendEvent(&view, &composing);
    ASSERT_TRUE(performer.typed.isEmpty());

    zv_nt_set_text(producer.book, producer.tab, "Xab");
    exchange();
    settleViews();
    EXPECT_TRUE(performer.typed.isEmpty());
    EXPECT_EQ(view.textCursor().block().layout()->preeditAreaText(), "ё");
    EXPECT_EQ(view.textCursor().position(), 3);

    QInputMethodEvent commit;
    commit.setCommitString("ё");
    QApplication::sendEvent(&view, &commit);
    EXPECT_EQ(performer.typed, QStringList{"Xabё"});
    EXPECT_EQ(producer.held(), "Xabё");
}

TEST_F(SharedNote, AHiddenEditorTakesThePeersTypingWithoutRestylingAndRestylesOnceShown) {
    const auto isStyled = [](const NoteTextView& view) {
        return view.note().lastBlock().blockFormat().lineHeightType() == QTextBlockFormat::LineDistanceHeight;
    };
    NoteTextView& view = *performer.editor->textView();
    QString typed;
    for (const char* line : {"first line\n", "second line\n", "third"}) {
        typed += line;
        zv_nt_set_text(producer.book, producer.tab, typed.toStdString());
        exchange();
        settleViews();
        EXPECT_EQ(view.text(), typed);
        EXPECT_FALSE(isStyled(view)) << "a hidden editor restyled its whole note for a change";
    }
    ViewHost host(performer.editor.get(), QSize(300, 200));
    settleViews();
    EXPECT_TRUE(isStyled(view));
    EXPECT_EQ(view.text(), typed);
}

TEST_F(SharedNote, AShownEditorRestylesWhereThePeersChangesFallAndShowsWhatAWholeRestyleWould) {
    Observable<QString> text;
    Observable<ZVNoteFormat> format;
    auto* editor = new ZVNoteEditor({.text = [&] { return text(); }, .format = [&] { return format(); }});
    const auto show = [&] {
        exchange();
        text = performer.held();
        format =
            ZVNoteFormat::parse(QString::fromStdString(zv_nt_fmt(*zv_nt_find(performer.book, performer.tab), false)));
        settleViews();
    };
    // Every character and paragraph as a restyle of the whole note would format them.
    const auto matchesAWholeRestyle = [&](const char* step) {
        ZVNoteDocument& shown = editor->textView()->note();
        const auto whole = ZVNoteText::attributed(text(), format().branded(), 1.0, {}, {});
        ASSERT_EQ(shown.text(), whole->text()) << step;
        for (QTextBlock a = shown.begin(), b = whole->begin(); a.isValid(); a = a.next(), b = b.next())
            EXPECT_EQ(a.blockFormat(), b.blockFormat()) << step << ", paragraph " << a.blockNumber();
        for (int offset = 1; offset <= shown.text().size(); ++offset) {
            QTextCursor a(&shown);
            QTextCursor b(whole.get());
            a.setPosition(offset);
            b.setPosition(offset);
            EXPECT_EQ(a.charFormat(), b.charFormat()) << step << ", character " << offset - 1;
        }
    };
    QString lines;
    for (int line = 0; line < 40; ++line) lines += QString("line %1 of the verse\n").arg(line);
    zv_nt_set_text(producer.book, producer.tab, lines.toStdString());
    zv_nt_mark(producer.book, producer.tab, 0, 4, notebook::MarkKind::bold, "1");
    zv_nt_mark(producer.book, producer.tab, 200, 230, notebook::MarkKind::marker, "gold");
    ViewHost host(editor, QSize(300, 200));
    show();
    matchesAWholeRestyle("at first");

    int lowest = -1;
    QObject::connect(&editor->textView()->note(), &QTextDocument::contentsChange,
                     [&lowest](int at, int, int) { lowest = lowest < 0 ? at : std::min(lowest, at); });
    const int lastLine = static_cast<int>(lines.lastIndexOf("line 39"));
    zv_nt_set_text(producer.book, producer.tab, (lines + "and").toStdString());
    show();
    EXPECT_GE(lowest, lastLine) << "a letter typed at the end restyled the note above it";
    matchesAWholeRestyle("typed at the end");

    const struct {
        const char* step;
        std::function<void()> change;
    } changes[] = {
        {"typed into the bold run",
         [&] { zv_nt_set_text(producer.book, producer.tab, ("li!" + lines.mid(2) + "and").toStdString()); }},
        {"marked further down",
         [&] { zv_nt_mark(producer.book, producer.tab, 500, 540, notebook::MarkKind::underline, "1"); }},
        {"two lines joined above a marker",
         [&] {
             zv_nt_set_text(producer.book, producer.tab, ("li!" + lines.mid(2).remove(20, 1) + "and").toStdString());
         }},
        {"the bold taken away", [&] { zv_nt_mark(producer.book, producer.tab, 0, 4, notebook::MarkKind::bold, "0"); }},
    };
    for (const auto& [step, change] : changes) {
        change();
        show();
        matchesAWholeRestyle(step);
    }
}

} // namespace
} // namespace zv::test
