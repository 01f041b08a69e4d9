#include "base/keys/key_codes.h"
#include "support/qt/spin.h"
#include "support/views/real_display.h"
#include "ui/kit/controls/db_field.h"
#include "ui/screens/session/demo_session.h"
#include "ui/screens/session/keys/artist_keys.h"
#include "ui/screens/session/notepad/notepad_content.h"
#include "ui/screens/session/stage/artist_stage.h"
#include "ui/screens/session/stage/sound_drawer.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

namespace zv::test {
namespace {

using enum ArtistShortcut;

constexpr ZVKeyCombo kTab{KeyCode::tab};
const PerformerCommand kTalkOn = PerformerCommands::TalkHold{true};

struct Shortcuts : testing::Test, DemoSession {
    Shortcuts() {
        joinWithVideo();
        keys.video = video;
        keys.attach(*model, view, t);
    }

    bool tapTab(double time) { return keys.down(kTab, {.time = time}) && keys.up(KeyCode::tab); }
    void giveNotes() {
        backend->giveNotes(FakeBackend::sampleNotebook(17));
        backend->producerSet(ParamKey::scene, ParamValue::choice(SceneKind::lyrics));
    }

    ArtistKeys keys;
};

TEST_F(Shortcuts, TabTalksWhileHeldAndADoubleTapLatches) {
    EXPECT_FALSE(tapTab(1)) << "the producer hears all the time";
    keys.perform(talkPush, false);
    EXPECT_TRUE(tapTab(2) && tapTab(2.31));
    EXPECT_FALSE(model->talkHeld());
    tapTab(2.5);
    keys.release();
    EXPECT_TRUE(model->talkHeld() && model->talkLatched());
    tapTab(2.6);
    EXPECT_FALSE(model->talkHeld());
}

TEST_F(Shortcuts, AMicrophonePressThatIsCutShortTogglesNothing) {
    keys.down({KeyCode::a}, {});
    keys.release();
    EXPECT_FALSE(keys.up(KeyCode::a));
    EXPECT_TRUE(model->flag(ParamKey::mic));
    keys.down({KeyCode::a}, {});
    keys.up(KeyCode::a);
    EXPECT_FALSE(model->flag(ParamKey::mic));
}

TEST_F(Shortcuts, ANewSessionReleasesTheKeysOfTheOldOne) {
    keys.perform(talkPush, false);
    keys.down(kTab, {});
    DemoSession next;
    keys.attach(*next.model, next.view, t);
    EXPECT_FALSE(model->talkHeld());
    next.model.reset();
    EXPECT_FALSE(keys.perform(myMix, false));
}

TEST_F(Shortcuts, PassOnWhatCannotAct) {
    for (const ArtistShortcut action : {preset1, soloMusic, openEQ, bold, newTab, closeTab, noteWindow, exportPDF,
                                        pasteInvite, switchInvite, closePanel, settings})
        EXPECT_FALSE(keys.perform(action, false)) << rawValue(action).toStdString();
    EXPECT_FALSE(keys.down({KeyCode::q}, {.textInput = true}));
    EXPECT_TRUE(keys.down({KeyCode::q}, {.isRepeat = true}));
    EXPECT_FALSE(model->soundOpen());

    keys.idle = true;
    keys.pasteInvite = [] {};
    EXPECT_FALSE(keys.perform(myMix, false) || keys.down({KeyCode::a}, {}));
    EXPECT_TRUE(keys.perform(pasteInvite, false));
}

TEST_F(Shortcuts, WorkTheMixTheVideoAndTheNotepad) {
    for (const ArtistShortcut action : {myMix, soloVoice, muteMusic, openEQ, swapVideos}) keys.perform(action, false);
    EXPECT_TRUE(model->cueSolo(ParamKey::voice) && model->cueMute(ParamKey::music) && model->videoSwapped());
    EXPECT_EQ(view->mixBlock(), ZVMixGroup::eq);
    for (const ArtistShortcut action : {openEQ, selfView, videoWindow}) keys.perform(action, false);
    EXPECT_FALSE(view->mixBlock() || model->videoSwapped() || model->cameraOn());
    EXPECT_TRUE(video->value().detached);

    giveNotes();
    std::optional<NoteTabID> exported;
    keys.exportNote = [&](SessionModel&, const NoteTab& tab, bool, const L10n&) { exported = tab.id; };
    keys.perform(exportText, false);
    EXPECT_EQ(exported, 17U);
    keys.perform(noteWindow, false);
    EXPECT_TRUE(model->notepadDetached() && !model->textOpen());
    EXPECT_FALSE(keys.perform(closeTab, false));
    EXPECT_TRUE(keys.perform(closeTab, true));
    EXPECT_FALSE(model->notepadDetached());
}

TEST_F(Shortcuts, SeeThroughAnUnmarkedAutoRepeatAndEndTalkWithTheFocus) {
    model->set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
    open();
    const auto send = [&](QEvent::Type type, quint64 milliseconds) {
        QKeyEvent event(type, Qt::Key_Tab, Qt::NoModifier);
        event.setTimestamp(milliseconds);
        QApplication::sendEvent(host->windowHandle(), &event);
    };
    send(QEvent::KeyPress, 1000);
    send(QEvent::KeyRelease, 1200);
    send(QEvent::KeyPress, 1200);
    EXPECT_TRUE(model->talkHeld() && !model->talkLatched());
    EXPECT_EQ(timesSent(kTalkOn), 1);

    const ViewHost other(new View, QSize(50, 50));
    EXPECT_TRUE(spinUntil([&] { return !model->talkHeld(); }));
}

// The settings list Escape as the key of "Close panel", which no shortcut takes: an Escape that the focused control
// leaves alone closes the sound drawer, after an effect that lies open over it. One that a control takes does not.
TEST_F(Shortcuts, EscapeClosesTheSoundDrawerUnlessAControlTakesIt) {
    giveNotes();
    open();
    keys.install(*model, view, t, *screen);
    host->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return host->isActiveWindow(); }));
    const auto escape = [&] {
        QTest::keyClick(host->windowHandle(), Qt::Key_Escape);
        settleViews();
        return std::pair(model->soundOpen(), view->mixBlock().has_value());
    };

    model->soundOpen = true;
    view->mixBlock = ZVMixGroup::reverb;
    settleViews();
    EXPECT_EQ(escape(), std::pair(true, false)) << "the effect closes first";
    EXPECT_EQ(escape(), std::pair(false, false)) << "and then the drawer";
    EXPECT_EQ(escape(), std::pair(false, false)) << "with nothing open, nothing happens";

    const struct {
        const char* what;
        std::function<void()> take;
    } takers[] = {
        {"the notepad, which it leaves", [&] { shown<QTextEdit>(shown<NotepadContent>())->setFocus(); }},
        {"a level being typed", [&] { shown<ZVDBField>(shown<SoundDrawer>())->begin(); }},
        {"a preset waiting to be saved", [&] { model->presets().tapSave(); }},
    };
    if (!model->textOpen()) model->toggleLyrics();
    for (const auto& taker : takers) {
        SCOPED_TRACE(taker.what);
        model->soundOpen = true;
        shown<ArtistStage>()->setFocus();
        taker.take();
        settleViews();
        EXPECT_EQ(escape(), std::pair(true, false));
        EXPECT_FALSE(model->presets().armed());
        EXPECT_EQ(escape(), std::pair(false, false)) << "the next Escape closes the drawer";
    }
}

TEST_F(Shortcuts, ActOnceOnARealKeyboard) {
    if (!onRealDisplay()) return;
    model->set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
    giveNotes();
    open({1024, 640});
    ASSERT_TRUE(spinUntil([&] { return host->isActiveWindow(); }));
    // The keyboard is on the stage, where a held Tab talks and takes it nowhere.
    settleViews();
    const QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, shown<ArtistStage>());

    // Counts the repeats before the dispatcher swallows them.
    struct Repeats : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat()) ++count;
            return false;
        }
        int count = 0;
    } repeats;
    qApp->installEventFilter(&repeats);
    xdotool({"keydown", "Tab"});
    ASSERT_TRUE(spinUntil([&] { return repeats.count >= 3; }));
    EXPECT_TRUE(model->talkHeld());
    xdotool({"keyup", "Tab"});
    ASSERT_TRUE(spinUntil([&] { return !model->talkHeld(); }));
    EXPECT_EQ(timesSent(kTalkOn), 1);
    EXPECT_EQ(QApplication::focusWidget(), focused);

    xdotool({"key", "q"});
    ASSERT_TRUE(spinUntil([&] { return model->soundOpen(); }));
    shown<QTextEdit>()->setFocus();
    const QString before = model->selectedNote()->text;
    xdotool({"key", "q"});
    ASSERT_TRUE(spinUntil([&] { return model->selectedNote()->text != before; }));
    EXPECT_TRUE(model->soundOpen());
}

TEST_F(Shortcuts, LeaveTheKeysOfEveryOtherWindowToIt) {
    if (!onRealDisplay()) return;
    open({1024, 640});
    // As the sign-in dialog is after its form lost the focus: active, not modal, and nothing in it types.
    QDialog other;
    auto* button = new QPushButton("Nothing", &other);
    struct Seen : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
            return false;
        }
        std::vector<int> keys;
    } seen;
    button->installEventFilter(&seen);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return other.isActiveWindow(); }));
    button->setFocus();

    xdotool({"key", "q", "e"});
    ASSERT_TRUE(spinUntil([&] { return seen.keys.size() == 2; }));
    EXPECT_FALSE(model->soundOpen() || model->textOpen());
}

} // namespace
} // namespace zv::test
