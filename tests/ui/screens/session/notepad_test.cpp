#include "os/files.h"
#include "runtime/user_defaults.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/screens/session/demo_session.h"
#include "ui/screens/session/notepad/notepad_content.h"
#include "ui/screens/session/notepad/notepad_tabs.h"
#include "ui/screens/session/notepad/notepad_text.h"
#include "ui/screens/session/notepad/notepad_window.h"
#include "ui/screens/texts/performer_controls.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace zv::test {
namespace {

struct Notepad : testing::Test, DemoSession {
    Notepad() {
        backend->producerJoin();
        backend->giveNotes({.tabs = {{1, "Verse", "one￼ two"}, {2, "a/b", ""}}, .shown = 1, .producerTakesTabs = true});
        backend->producerSet(ParamKey::scene, ParamValue::choice(SceneKind::lyrics));
        open();
    }

    [[nodiscard]] int renamesSent() const {
        return std::ranges::count_if(backend->commands, [](const PerformerCommand& command) {
            return kindOf(command) == PerformerCommandKind::noteOps;
        });
    }

    void exportTo(const QString& path, bool pdf) const {
        NotepadText::exportTab(*model->notebook->tab(1), pdf, *model, t);
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        Q_EMIT dialog->fileSelected(path);
        delete dialog;
    }
};

TEST_F(Notepad, DetachesAndDocksByButtonAndByClosingItsWindow) {
    const NotepadWindow& notepad = NotepadWindow::shared();
    click(t(K::nb_window));
    ASSERT_TRUE(notepad.window());
    EXPECT_EQ(notepad.window()->windowTitle(), "Notepad — Tarvin Oke");
    EXPECT_FALSE(shown<NotepadContent>());
    pointer.click(findNamed(notepad.window(), t(K::nb_window_back)));
    EXPECT_TRUE(!notepad.window() && shown<NotepadContent>());

    click(t(K::nb_window));
    notepad.window()->close();
    EXPECT_TRUE(!model->notepadDetached() && shown<NotepadContent>());

    click(t(K::nb_window));
    host.reset();
    EXPECT_FALSE(notepad.window()) << "the window goes with its screen";
    settleViews();
}

// A frame kept smaller than the notepad's least size, as one kept on a screen lower than it or written by hand,
// opens at the least size on a screen that holds it, where the least size gave way to the kept frame.
TEST_F(Notepad, OpensNoSmallerThanItsLeastSizeFromAFrameKeptSmaller) {
    // Outlives the screen, which a failed assertion leaves to the fixture.
    static UserDefaults defaults;
    defaults.set("NSWindow Frame VantrellArtistNotepad", "100 100 200 200");
    environment.performerVideo = video;
    screen = new PerformerScreen(model, t,
                                 {.meters = hub, .defaults = &defaults, .viewState = view, .environment = environment});
    host = std::make_unique<ViewHost>(screen, QSize(1280, 800));
    const NotepadWindow& notepad = NotepadWindow::shared();
    click(t(K::nb_window));
    ASSERT_TRUE(notepad.window());
    settleViews();
    EXPECT_GE(notepad.window()->width(), 320);
    EXPECT_GE(notepad.window()->height(), 400);
    notepad.window()->close();
    host.reset();
    settleViews();
}

TEST_F(Notepad, RingsWhereTabPutTheKeyboardInItsOwnWindowAsInTheMainWindow) {
    ZVKeyboardFocusCue::shared().visible = true;
    EXPECT_TRUE(focusRingVisible(shown(t(K::nb_window))));
    click(t(K::nb_window));
    ZVKeyboardFocusCue::shared().visible = true; // the click hid it
    ASSERT_TRUE(NotepadWindow::shared().window());
    settleViews();
    EXPECT_TRUE(focusRingVisible(findNamed(NotepadWindow::shared().window(), t(K::nb_window_back))));
    ZVKeyboardFocusCue::shared().visible = false;
}

TEST_F(Notepad, RenamesATabOnceAndNotAfterEscape) {
    const auto beginRename = [&](const QString& name) {
        pointer.wait(1000).click(shown(name)).wait(50).click();
        return shown<QLineEdit>(shown<NoteRenameField>());
    };
    QLineEdit* field = beginRename("a/b");
    ASSERT_TRUE(field && field->hasFocus());
    EXPECT_EQ(model->noteSelected(), 2U);
    const int before = renamesSent();
    QTest::keyClicks(field, "x");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(shown<NoteRenameField>());
    EXPECT_EQ(renamesSent(), before);

    // The producer renames the tab meanwhile: Escape keeps their name.
    field = beginRename("a/b");
    backend->giveNotes({.tabs = {{1, "Verse", "one￼ two"}, {2, "Bridge", ""}}, .shown = 1, .producerTakesTabs = true});
    settleViews();
    ASSERT_TRUE(shown<NoteRenameField>());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(renamesSent(), before);
    EXPECT_EQ(model->notebook->tab(2)->name, "Bridge");

    field = beginRename("Bridge");
    model->newNote({}, "Another");
    settleViews();
    QTest::keyClicks(field, "Chorus");
    const int withNewTab = renamesSent();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(shown<NoteRenameField>());
    EXPECT_EQ(renamesSent(), withNewTab + 1);
}

// A tab that the studio opens later joins the window after every other control: Tab still reaches it beside its
// neighbours, before the first tab as in the middle and at the end, and Shift+Tab comes back the same way.
TEST_F(Notepad, TabReachesATabThatComesLaterBesideItsNeighbours) {
    backend->giveNotes(
        {.tabs = {{5, "Intro", ""}, {1, "Verse", ""}, {3, "Bridge", ""}, {2, "a/b", ""}, {4, "Outro", ""}},
         .shown = 1,
         .producerTakesTabs = true});
    const std::vector<QWidget*> order = {shown("Intro"), shown("Verse"), shown("Bridge"),
                                         shown("a/b"),   shown("Outro"), shown(t(K::nb_new))};
    ASSERT_TRUE(std::ranges::none_of(order, [](const QWidget* stop) { return stop == nullptr; }));
    const auto press = [&](QWidget* from, bool back) {
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host->windowHandle(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        const QWidget* reached = QApplication::focusWidget();
        return reached ? reached->accessibleName().toStdString() : std::string("nothing");
    };
    for (std::size_t at = 0; at + 1 < order.size(); ++at) {
        EXPECT_EQ(press(order[at], false), order[at + 1]->accessibleName().toStdString());
        EXPECT_EQ(press(order[at + 1], true), order[at]->accessibleName().toStdString());
    }
}

TEST_F(Notepad, ShowsTheLyricsAsPlainTextWhileThereAreNoTabs) {
    backend->giveNotes({});
    backend->giveLyrics(Lyrics{"Verse", {"<b>one</b>"}, "softer"});
    EXPECT_EQ(shown<QTextEdit>()->toPlainText(), "Verse\n<b>one</b>\n" + t(K::note_from) + "  softer");
    click(t(PK::pro_close));
    EXPECT_FALSE(model->textOpen());
}

TEST_F(Notepad, ExportsATabAndTellsWhenThatFails) {
    const QTemporaryDir folder;
    exportTo(folder.filePath("note.txt"), false);
    EXPECT_EQ(os::readFile(folder.filePath("note.txt").toStdString()), "one two");
    exportTo(folder.filePath("note.pdf"), true);
    EXPECT_TRUE(os::readFile(folder.filePath("note.pdf").toStdString()).value_or("").starts_with("%PDF"));
    EXPECT_FALSE(QApplication::activeModalWidget());

    exportTo(folder.filePath("note.txt/under-a-file.txt"), false);
    auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().startsWith(t(K::nb_export_failed)));
    delete alert;
}

} // namespace
} // namespace zv::test
