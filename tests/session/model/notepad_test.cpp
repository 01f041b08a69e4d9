#include "base/notes/note_ops.h"
#include "session/model/scripted_session.h"

#include <QBuffer>
#include <QImage>

namespace zv::test {
namespace {

namespace Command = PerformerCommands;

constexpr NoteTabID kFirst = 17;
constexpr NoteTabID kSecond = 33;

PerformerCommand ops(NoteTabID tab, const QString& line) {
    return Command::NoteOps{tab, ZVNoteOps::packet({line})};
}

QByteArray picture(Qt::GlobalColor color) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    QBuffer file;
    image.save(&file, "PNG");
    return file.data();
}

class SessionNotepad : public ScriptedSession {
protected:
    Notebook notes{{{kFirst, "Lyrics", "😀 rock-n'roll  la"}, {kSecond, "Parts", "ah"}}, 0, true};

    SessionNotepad() {
        notes.tabs[0].format.runs = {{.from = 2, .to = 6, .bits = ZVNoteBits::bold | ZVNoteBits::sizeL}};
        connectAudio();
        backend->giveNotes(notes);
        sent();
    }

    /// Moves the selection, and lets the presence that this causes go by.
    void select(NoteRange range) {
        model->selectNoteRange(range);
        clock.advance(1);
        sent();
    }
};

TEST_F(SessionNotepad, ANewlyShownTabIsSelectedOnceAndReportedWhileOnScreen) {
    EXPECT_EQ(model->noteSelected(), kFirst);
    notes.shown = kSecond;
    backend->giveNotes(notes);
    EXPECT_EQ(model->noteSelected(), kSecond);
    EXPECT_TRUE(model->lyricsBadge());

    model->toggleLyrics();
    model->selectNote(kFirst);
    backend->giveNotes(notes);
    model->toggleLyrics();
    EXPECT_FALSE(model->lyricsBadge());
    model->notepadDetached = true;
    const QString left = ZVNoteOps::presence(0, 0, false, true);
    EXPECT_EQ(sent(), (Commands{Command::NoteScreen{kSecond}, ops(kSecond, left), Command::NoteScreen{kFirst},
                                ops(kFirst, left), Command::NoteScreen{0}, Command::NoteScreen{kFirst}}));
}

TEST_F(SessionNotepad, AnEditKeepsTheRunsOnlyWhileTheirPositionsFit) {
    model->editNote("\001x rock-n'roll  la");
    EXPECT_EQ(sent(), (Commands{Command::NoteEdit{kFirst, "x rock-n'roll  la"},
                                ops(kFirst, ZVNoteOps::presence(0, 0, true, false))}));
    EXPECT_EQ(model->noteFormat(kFirst).runs.size(), 1u);
    model->editNote("rock");
    EXPECT_EQ(model->selectedNote()->text, "rock");
    EXPECT_TRUE(model->noteFormat(kFirst).runs.empty());
}

TEST_F(SessionNotepad, FormatsTheSelectionElseTheWordAtTheCaret) {
    select({4, 4});
    model->toggleNoteBit(ZVNoteBits::bold);
    model->stepNoteSize(-1);
    model->markNote();
    const NoteRange word{2, 13};
    EXPECT_EQ(sent(), (Commands{ops(kFirst, ZVNoteOps::mark(word, ZVNoteBits::bold, true)),
                                ops(kFirst, ZVNoteOps::size(word, ZVNoteSize::m)),
                                ops(kFirst, ZVNoteOps::marker(word, ZVNoteMarker::gold))}));

    select({3, 5});
    model->toggleNoteBit(ZVNoteBits::bold);
    EXPECT_EQ(sent(), Commands{ops(kFirst, ZVNoteOps::mark({3, 5}, ZVNoteBits::bold, false))});

    select({14, 14});
    model->markNote(ZVNoteMarker::blue);
    EXPECT_EQ(sent(), Commands());
    EXPECT_EQ(prefs.text("notepad.marker"), "blue");
}

TEST_F(SessionNotepad, TabsAreAddedAndRenamedOnlyWhereTheProducerAllows) {
    model->newNote(" \n", "Untitled");
    EXPECT_EQ(model->notebook->tabs.back(), (NoteTab{1634, "Untitled"}));
    sent();
    model->renameNote(kSecond, " Parts ");
    model->renameNote(kSecond, " Choir ");
    notes.producerTakesTabs = false;
    backend->giveNotes(notes);
    model->newNote("More", "Untitled");
    model->renameNote(kSecond, "Solo");
    EXPECT_EQ(sent(), Commands{ops(kSecond, ZVNoteOps::rename("Choir"))});
}

TEST_F(SessionNotepad, PresenceGoesAtMostEveryTenthOfASecondWithTheLatestSelection) {
    for (const int end : {1, 2, 3}) model->selectNoteRange({0, end});
    EXPECT_EQ(sent(), Commands{ops(kFirst, ZVNoteOps::presence(1, 0, false, false))});
    expectAfter(0.1, [&] { return !backend->commands.empty(); });
    clock.advance(1);
    EXPECT_EQ(sent(), Commands{ops(kFirst, ZVNoteOps::presence(3, 0, false, false))});
}

TEST_F(SessionNotepad, ProducersTypingAndCaretFadeAndAnOldPresenceDoesNotRenewThem) {
    notes.tabs[0].format.peer = ZVNotePeer{.site = 1, .caret = 4, .typing = true, .seq = 1};
    backend->giveNotes(notes);
    EXPECT_EQ(model->notePeerCaret(kFirst), (ZVNotePeerCaret{4, ZVNoteMarker::copper, "Alex"}));
    expectAfter(3, [&] { return !model->notePeerTyping(); });
    backend->giveNotes(notes);
    expectAfter(1.99, [&] { return !model->notePeerCaret(kFirst); });
    EXPECT_FALSE(model->notePeerTyping());
}

TEST_F(SessionNotepad, ImagesGoIntoTheirTabInOrderPastOneThatFails) {
    model->insertNoteImages({picture(Qt::red), "no picture", picture(Qt::green)}, -5);
    model->insertNoteImages({picture(Qt::blue)}, 99);
    model->selectNote(kSecond);
    EXPECT_EQ(model->noteImagesPreparing(), 4);
    await(model->waitNoteImages());
    EXPECT_EQ(model->noteImagesPreparing(), 0);

    const auto line = [&](int position, Qt::GlobalColor color) {
        return ZVNoteOps::image(position, model->noteImages()->send(picture(color), false));
    };
    const Commands inserted = sent();
    EXPECT_EQ(model->noteImageNotice(), ZVImageError(ZVImageError::unsupported));
    expectAfter(6, [&] { return !model->noteImageNotice(); });
    EXPECT_FALSE(backend->blobSent.isEmpty()) << "the pump offers them to the producer";
    EXPECT_EQ(inserted,
              (Commands{ops(kFirst, line(0, Qt::red) + line(1, Qt::green)), ops(kFirst, line(17, Qt::blue))}));
}

TEST_F(SessionNotepad, AnImageIsNotInsertedOnceItsTabOrTheSessionHasGone) {
    model->insertNoteImages({picture(Qt::red)});
    backend->giveNotes({});
    await(model->waitNoteImages());

    backend->giveNotes(notes);
    model->insertNoteImages({picture(Qt::red)});
    post([&] { model->leave(); }); // while the picture is being prepared
    await(model->waitNoteImages());
    EXPECT_EQ(sent(), Commands{Command::Leave{}});
    EXPECT_FALSE(model->noteImageNotice());
}

TEST_F(SessionNotepad, AModelThatIsDroppedDuringAnInsertionGoesAfterIt) {
    model->insertNoteImages({picture(Qt::red)});
    const std::weak_ptr dropped = model;
    post([&] { model.reset(); });
    EXPECT_TRUE(spinUntil([&] { return dropped.expired(); }));
    EXPECT_EQ(sent().size(), 1u);
}

} // namespace
} // namespace zv::test
