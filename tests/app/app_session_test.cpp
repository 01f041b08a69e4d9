#include "app/app_session.h"
#include "app/windows/main_window.h"
#include "base/language/language_store.h"
#include "base/status/conn_stats_rows.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/private_pipewire.h"
#include "support/views/view_host.h"
#include "ui/kit/contacts/contacts_views.h"
#include "ui/kit/link/conn_stats_menu.h"
#include "ui/kit/meters/meter_clock.h"
#include "ui/kit/meters/redraw.h"
#include "ui/kit/signin/sign_in_screen.h"
#include "ui/screens/account/account_button.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace zv {
namespace {

using namespace std::chrono_literals;
using Variables = std::map<QString, QString>;

/// Counts the paint events of every widget.
struct PaintCounter : QObject {
    PaintCounter() { qApp->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }

    int paints = 0;
};

class Application : public testing::Test {
protected:
    void start(const QStringList& arguments, const Variables& variables = {}) {
        QProcessEnvironment environment;
        for (const auto& [name, value] : variables) environment.insert(name, value);
        session.emplace(QStringList{"PerformerApp"} + arguments, environment, defaults);
    }

    void showWindow() {
        window.emplace(*session, [] {});
        window->show();
        test::settleViews();
    }

    [[nodiscard]] QList<QAction*> menus() const { return window->findChild<QMenuBar*>()->actions(); }

    UserDefaults defaults;
    std::optional<AppSession> session;
    std::optional<MainWindow> window;
};

TEST_F(Application, ChoosesItsFirstBackendFromTheCommandLineAndTheEnvironment) {
    const struct {
        QStringList arguments;
        Variables variables;
        QString producer;
        bool idle;
        bool direct;
    } cases[] = {
        {{}, {}, "", true, false},
        {{"--demo"}, {}, FakeBackend::sampleName, false, false},
        {{}, {{"PERFORMER_PRODUCER", "Mira"}}, "Mira", false, false},
        // A `--join` that leads nowhere holds nothing back.
        {{"--join"}, {}, "", true, false},
        {{"--demo", "--connect", "127.0.0.1:9"}, {}, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        start(QStringList{"--sim-card"} + c.arguments, c.variables);
        if (c.direct) EXPECT_TRUE(session->engine()->starting()) << "the application does not wait for the card";
        EXPECT_EQ(session->model()->producerName(), c.producer);
        EXPECT_EQ(session->isIdle(), c.idle);
        EXPECT_EQ(session->engine() != nullptr, c.direct);
        EXPECT_EQ(session->model()->diskReport->has_value(), c.direct);
        EXPECT_EQ(session->model()->awdl(), session->awdl);
        EXPECT_TRUE(c.direct ? !session->sound() : test::spinUntil([&] { return session->sound()->running(); }));
    }
}

TEST_F(Application, SpeaksTheChosenLanguageUnlessAKnownOneIsForced) {
    start({"--sim-card"}, {{"PERFORMER_LANG", "de"}});
    showWindow();
    session->prefs.language = ZVLang::ru;
    test::settleViews();
    EXPECT_EQ(menus().last()->text(), "Окно");

    window.reset();
    start({"--sim-card"}, {{"PERFORMER_LANG", "en"}});
    EXPECT_EQ(session->strings.lang(), ZVLang::en);
    session->prefs.language = std::nullopt;
}

TEST_F(Application, ABuildTreeShowsUpdatesOffButKeepsTheirSettings) {
    start({"--sim-card"});
    showWindow();
    ZVUpdatesState& card = session->settingsState.updates;
    EXPECT_EQ(card.line.peek(), ZVUpdatesLine::off());
    EXPECT_FALSE(card.canCheck.peek());
    const QAction* check = menus().first()->menu()->actions().at(1);
    EXPECT_EQ(check->text(), "Check for Updates…");
    EXPECT_FALSE(check->isEnabled());

    card.setBeta(true);
    card.setAutoCheck(false);
    card.setAutoInstall(false); // only while automatic checks are on
    EXPECT_TRUE(card.beta.peek());
    EXPECT_FALSE(card.autoCheck.peek());
    EXPECT_TRUE(card.autoInstall.peek());
    EXPECT_EQ(defaults.text(UpdatePrefs::channelKey), "beta");

    session->settingsState.checkUpdates();
    EXPECT_EQ(session->settingsState.updateCheck.peek(), ArtistUpdateCheck::checking);
    EXPECT_TRUE(
        test::spinUntil([&] { return session->settingsState.updateCheck.peek() == ArtistUpdateCheck::unavailable; }));
}

TEST_F(Application, TheContactsTakeTheIdleScreenAndTurnTheSignInGateOffUnlessRoomsAreOff) {
    // Not every view has its own meta-object, so a cast decides.
    const auto shows = [this]<class View>(View*) {
        const QList<QWidget*> found = window->findChildren<QWidget*>();
        return std::ranges::any_of(found, [](QWidget* each) { return dynamic_cast<View*>(each) && each->isVisible(); });
    };
    for (const bool roomsOff : {false, true}) {
        SCOPED_TRACE(roomsOff ? "--no-rooms-live" : "rooms live");
        window.reset();
        start(roomsOff ? QStringList{"--sim-card", "--no-rooms-live"} : QStringList{"--sim-card"});
        EXPECT_EQ(session->contacts == nullptr, roomsOff);
        EXPECT_EQ(session->callGuest == nullptr, roomsOff);
        showWindow();
        EXPECT_EQ(!shows(static_cast<ZVContactsStartView*>(nullptr)), roomsOff);
        EXPECT_FALSE(shows(static_cast<ZVAccountButton*>(nullptr))) << "signed out, no header has an account button";

        session->account->beginWindowSignIn(ZVAccountHub::Step::signIn);
        test::settleViews();
        EXPECT_EQ(shows(static_cast<ZVSignInScreen*>(nullptr)), roomsOff) << "the gate is open only without contacts";
        EXPECT_EQ(!shows(static_cast<ZVContactsStartView*>(nullptr)), roomsOff);
        session->account->endWindowSignIn(false);
        test::settleViews();
        EXPECT_FALSE(shows(static_cast<ZVSignInScreen*>(nullptr)));
    }
}

TEST_F(Application, OffersTheStatisticsToNobodyButDevelopers) {
    start({"--demo", "--sim-card"});
    showWindow();
    session->connStats.toggle();
    EXPECT_FALSE(session->connStats.isOpen());
    EXPECT_FALSE(ZVConnStatsMenu::present(menus().last()->menu()));
}

// The main screen's model is not connected and soon overdue, so its own status would be "Connecting…", then "Still
// connecting…"; the demo's session keeps the status its header shows.
TEST_F(Application, TheStatisticsNameNoSessionOnTheMainScreenAsItsHeaderDoes) {
    const struct {
        QStringList arguments;
        ZVLang language;
        QString status;
    } cases[] = {
        {{"--sim-card"}, ZVLang::en, "No session"},
        {{"--sim-card"}, ZVLang::ru, "Нет сессии"},
        {{"--demo", "--sim-card"}, ZVLang::en, "Only you hear yourself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        start(c.arguments);
        session->prefs.language = c.language;
        const ZVConnStats stats = session->connStatsSnapshot();
        EXPECT_EQ(stats.status, c.status);
        EXPECT_EQ(stats.tone, session->isIdle() ? ZVLinkTone::quiet : ZVLinkTone::ok);
        if (session->isIdle()) EXPECT_EQ(ZVConnStatsRows::values(stats).at("format"), ZVConnStatsRows::dash);
        session->prefs.language = std::nullopt;
    }
}

// The menu bar watches its window's keys and clicks, but not its repaints: Alt alone gives the menus to the keyboard,
// even with the window repainting while it is held, and Escape takes them back; another key or a click between Alt's
// press and release keeps the menus from the keyboard.
TEST_F(Application, TheAltKeyAloneGivesTheMenusToTheKeyboard) {
    start({"--sim-card"});
    showWindow();
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* whileHeld;
        std::function<void()> action;
        bool gives;
    } cases[] = {
        {"nothing", [] {}, true},
        {"repaints",
         [this] {
             for (int frame = 0; frame < 30; ++frame) {
                 window->update();
                 test::settleViews();
             }
         },
         true},
        {"another key", [this] { QTest::keyClick(&*window, Qt::Key_X, Qt::AltModifier); }, false},
        {"a click", [this] { QTest::mouseClick(&*window, Qt::LeftButton, Qt::AltModifier, window->rect().center()); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whileHeld);
        ASSERT_EQ(bar->activeAction(), nullptr);
        QTest::keyPress(&*window, Qt::Key_Alt, Qt::AltModifier);
        c.action();
        QTest::keyRelease(&*window, Qt::Key_Alt, Qt::NoModifier);
        EXPECT_EQ(bar->activeAction(), c.gives ? menus().first() : nullptr);
        if (bar->activeAction() != nullptr) QTest::keyClick(bar, Qt::Key_Escape);
        EXPECT_EQ(bar->activeAction(), nullptr);
    }
}

// A layout without Latin letters names the key where "," is "Б"; Qt matches key equivalents by such names, and by a
// Latin letter of another layout the user has. With no such layout the menus answer by the key's place, and a press
// that names a Latin key stays Qt's alone to match: each press opens the settings item once.
TEST_F(Application, TheMenusAnswerALayoutWithoutLatinLettersByTheKeysPlace) {
    start({"--sim-card"});
    showWindow();
    const QList<QAction*> items = menus().first()->menu()->actions();
    const auto settings = std::ranges::find(items, QKeySequence(Qt::CTRL | Qt::Key_Comma), &QAction::shortcut);
    ASSERT_NE(settings, items.end());
    int triggered = 0;
    QObject::connect(*settings, &QAction::triggered, [&] { ++triggered; });

    constexpr quint32 kPlaceOfComma = 59;
    const struct {
        const char* layout;
        int key;
        const char* text;
    } cases[] = {{"us", Qt::Key_Comma, ","}, {"ru", 0x0411, "\u0431"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        triggered = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier, kPlaceOfComma, 0, 0, c.text);
        QApplication::sendEvent(&*window, &press);
        test::settleViews();
        EXPECT_EQ(triggered, 1);
    }
}

// A text field's own Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+Z, by the key's place under a layout without Latin letters as
// by the letter under a US one: each works once, neither lost nor handled twice, and a key that the field leaves,
// Ctrl and the place of ",", still opens the settings once.
TEST_F(Application, ATextFieldTakesItsEditingKeysUnderALayoutWithoutLatinLetters) {
    start({"--sim-card"});
    showWindow();
    auto* field = window->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    window->activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window->isActiveWindow(); }));
    const QList<QAction*> items = menus().first()->menu()->actions();
    const auto settings = std::ranges::find(items, QKeySequence(Qt::CTRL | Qt::Key_Comma), &QAction::shortcut);
    ASSERT_NE(settings, items.end());
    int opened = 0;
    QObject::connect(*settings, &QAction::triggered, [&] { ++opened; });

    // The key, with the X11 number of its place, as each layout names it.
    struct Key {
        int us, ru;
        quint32 place;
        const char *usText, *ruText;
    };
    constexpr Key a{Qt::Key_A, 0x0424, 38, "a", "\u0444"}, c{Qt::Key_C, 0x0421, 54, "c", "\u0441"},
        v{Qt::Key_V, 0x041C, 55, "v", "\u043c"}, z{Qt::Key_Z, 0x042F, 52, "z", "\u044f"},
        comma{Qt::Key_Comma, 0x0411, 59, ",", "\u0431"};
    for (const bool russian : {false, true}) {
        SCOPED_TRACE(russian ? "ru" : "us");
        // Qt offers a press that it did not get from the system to the shortcuts first, as it does one that it did.
        const auto press = [&](const Key& key) {
            QKeyEvent down(QEvent::KeyPress, russian ? key.ru : key.us, Qt::ControlModifier, key.place, 0, 0,
                           QString::fromUtf8(russian ? key.ruText : key.usText));
            QApplication::sendEvent(QApplication::focusWidget(), &down);
            test::settleViews();
        };
        field->setText("take");
        window->activateWindow();
        ASSERT_TRUE(test::spinUntil([&] { return window->isActiveWindow(); }));
        field->setFocus();
        field->deselect();
        press(a);
        EXPECT_EQ(field->selectedText(), "take");
        press(c);
        field->end(false);
        press(v);
        EXPECT_EQ(field->text(), "taketake");
        press(z);
        EXPECT_EQ(field->text(), "take");
        opened = 0;
        press(comma);
        EXPECT_EQ(opened, 1);
        session->settingsWindow.toggle();
        test::settleViews();
    }
}

TEST_F(Application, TellsOfALostDeviceAndItsReturnAndHoldsChangesBackDuringATake) {
    test::PrivatePipeWire pipeWire({{.uid = "interface"}, {.uid = "spare"}});
    start({"--demo"});
    showWindow();
    ASSERT_TRUE(session->audio.setDevice("spare") && session->audio.setDevice("interface"));
    ASSERT_TRUE(test::spinUntil(
        [&] { return session->audio.active() && session->audio.active()->device->uid == "interface"; }));

    pipeWire.unplug("interface");
    EXPECT_TRUE(test::spinUntil([&] { return session->lostBanner.kind() == ZVDeviceBanner::Kind::lost; }));
    pipeWire.plug({.uid = "interface"});
    EXPECT_TRUE(test::spinUntil([&] { return session->lostBanner.kind() == ZVDeviceBanner::Kind::back; }));

    // The banner's link opens the sound settings.
    session->settingsState.tab = ArtistSettingsTab::about;
    pipeWire.unplug("interface");
    ASSERT_TRUE(test::spinUntil([&] { return session->lostBanner.kind() == ZVDeviceBanner::Kind::lost; }));
    session->lostBanner.pressedLink();
    EXPECT_TRUE(session->settingsWindow.isVisible());
    EXPECT_EQ(session->settingsState.tab(), ArtistSettingsTab::sound);
    pipeWire.plug({.uid = "interface"});
    ASSERT_TRUE(test::spinUntil(
        [&] { return session->audio.active() && session->audio.active()->device->uid == "interface"; }));

    session->fake()->startRecording();
    test::settleViews();
    EXPECT_FALSE(session->audio.setDevice("spare"));
    window.reset();
    session.reset();
}

// During a take the engine stays on the device that went until the take ends: only then does the notice say that
// another one is in use.
TEST_F(Application, TellsOfTheDeviceInUseOnlyOnceTheEngineRunsOnIt) {
    test::PrivatePipeWire pipeWire({{.uid = "interface"}, {.uid = "spare"}});
    start({"--demo"});
    showWindow();
    ASSERT_TRUE(session->audio.setDevice("spare") && session->audio.setDevice("interface"));
    const auto runsOn = [&](const QString& uid) {
        return session->audio.active() && session->audio.active()->device->uid == uid;
    };
    ASSERT_TRUE(test::spinUntil([&] { return runsOn("interface"); }));
    session->fake()->startRecording();
    test::settleViews();

    pipeWire.unplug("interface");
    ASSERT_TRUE(test::spinUntil([&] { return session->audio.lostNotice() == "spare"; }));
    test::settleViews();
    EXPECT_TRUE(runsOn("interface"));
    EXPECT_FALSE(session->lostBanner.isShown()) << "the engine still waits on the interface that went";

    session->fake()->stopRecording();
    ASSERT_TRUE(test::spinUntil([&] { return session->lostBanner.kind() == ZVDeviceBanner::Kind::lost; }));
    EXPECT_TRUE(runsOn("spare"));
    window.reset();
    session.reset();
}

// With no engine on the device that went, as when a full disk kept it from starting, nothing is waited for: the notice
// says at once which device the choice now uses.
TEST_F(Application, TellsOfTheDeviceInUseAtOnceWhenNoEngineRunsOnTheOneThatWent) {
    if (!test::inOwnNamespaces()) return;
    const test::TempFolder folder;
    const std::filesystem::path small = folder / "small";
    test::mustRun({"mount", "--mkdir", "-t", "tmpfs", "-o", "size=30m", "tmpfs", small.string()});
    test::PrivatePipeWire pipeWire({{.uid = "interface"}, {.uid = "spare"}});
    start({"--demo", "--bb-dir", QString::fromStdString(small.string())});
    showWindow();
    ASSERT_TRUE(session->audio.setDevice("spare") && session->audio.setDevice("interface"));
    ASSERT_TRUE(test::spinUntil([&] { return session->audio.engineFailed(); }));
    ASSERT_FALSE(session->audio.active());

    pipeWire.unplug("interface");
    ASSERT_TRUE(test::spinUntil([&] { return session->audio.lostNotice() == "spare"; }));
    EXPECT_TRUE(test::spinUntil([&] { return session->lostBanner.kind() == ZVDeviceBanner::Kind::lost; }));
    window.reset();
    session.reset();
}

TEST_F(Application, MovingMetersRefreshNoOtherViewAndAHiddenWindowPaintsNothing) {
    start({"--demo", "--sim-card"});
    showWindow();
    PaintCounter counter;
    ZVRedraw::counts.emplace();
    test::spinFor(10s);
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(std::exchange(ZVRedraw::counts, std::nullopt), ZVRedraw::Counts());

    window->showMinimized();
    ASSERT_TRUE(test::spinUntil([] { return !ZVIdleGovernor::shared().visible(); }));
    // Meters that were still falling or holding a peak come to rest on their own; after that nothing moves.
    ASSERT_TRUE(test::spinUntil([] { return !ZVMeterClock::shared().isRunning(); }));
    test::settleViews();
    counter.paints = 0;
    test::spinFor(1s);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(session->sound()->pollInterval(), EngineBackend::hiddenPoll);
}

TEST_F(Application, KeepsAPickedPhotoInItsOwnFolderAndKeepsTheOldOneWhenACopyFails) {
    start({});
    const QString picked = QDir::temp().filePath("picked-photo.PNG");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picked, "PNG"));
    ASSERT_TRUE(session->adoptPhoto(picked));
    const auto kept = session->prefs.photoPath();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->endsWith("ZOLVANE Doveda/photo.PNG"));
    EXPECT_EQ(session->settingsState.photoImage.get().size(), QSize(8, 8));

    EXPECT_TRUE(session->adoptPhoto(*kept)) << "picking the stored photo itself keeps it";
    EXPECT_FALSE(session->settingsState.photoImage.get().isNull());
    EXPECT_FALSE(session->adoptPhoto(QDir::temp().filePath("gone.png")));
    EXPECT_EQ(session->prefs.photoPath(), kept);
    QFile::remove(picked);
}

// The settings window's photo was read by its name as the application started: a pipe left there held the start up
// for good.
TEST_F(Application, StartsWithoutWaitingOnAPipeAtTheStoredPhotosName) {
    start({"--sim-card"});
    const std::filesystem::path planted = QDir::temp().filePath("planted-photo.png").toStdString();
    test::plantDamagedFile(planted, test::DamagedFile::pipe);
    session->prefs.photoPath = QString::fromStdString(planted.string());
    session.reset();
    EXPECT_TRUE(test::returnsWithoutWaiting(planted, [&] { start({"--sim-card"}); }));
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->settingsState.photoImage.get().isNull());
    EXPECT_TRUE(test::holdsDamagedFile(planted, test::DamagedFile::pipe));
    session->prefs.photoPath = std::nullopt;
    std::filesystem::remove(planted);
}

TEST_F(Application, TheAccountTabKeepsAPhotoOnThisComputerWhileNobodyIsSignedIn) {
    start({"--sim-card"});
    ASSERT_FALSE(session->account->isSignedIn());
    AccountPhoto& photo = session->account->photo();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    photo.save(image);
    EXPECT_EQ(photo.problem(), std::nullopt);
    const auto kept = session->prefs.photoPath();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->endsWith("ZOLVANE Doveda/photo.jpg"));
    EXPECT_TRUE(QFile::exists(*kept));
    EXPECT_FALSE(session->settingsState.photoImage.get().isNull());
    EXPECT_FALSE(photo.image().isNull());

    // The next start shows it at once.
    session.reset();
    start({"--sim-card"});
    EXPECT_FALSE(session->account->photo().image().isNull());

    session->account->photo().remove();
    EXPECT_FALSE(QFile::exists(*kept));
    EXPECT_FALSE(session->prefs.photoPath());
    EXPECT_TRUE(session->settingsState.photoImage.get().isNull());
    EXPECT_TRUE(session->account->photo().image().isNull());
}

TEST_F(Application, TheAccountTabTellsOfAKeyThatDoesNotMatchEvenBeforeTheLinkIsUp) {
    start({"--sim-card"});
    ASSERT_TRUE(session->account->securityProvider);
    EXPECT_FALSE(session->account->securityProvider()) << "outside a session";
    session->model()->keyMismatch = true;
    const auto security = session->account->securityProvider();
    ASSERT_TRUE(security);
    EXPECT_FALSE(security->secured);
}

TEST_F(Application, ANameThatTheAccountRefusesFromTheGuestJoinIsOnlyLogged) {
    start({"--sim-card"});
    // Standard error into a pipe that is read while the refusal comes back.
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe2(pipe.data(), O_NONBLOCK | O_CLOEXEC), 0);
    const int kept = ::dup(STDERR_FILENO);
    ::dup2(pipe[1], STDERR_FILENO);
    std::string logged;
    const auto read = [&] {
        std::array<char, 4096> chunk{};
        for (ssize_t got; (got = ::read(pipe[0], chunk.data(), chunk.size())) > 0;) logged.append(chunk.data(), got);
        return logged.find("ZOLVANE: name (R259): not saved to account\n") != std::string::npos;
    };
    session->guest.saveAccountName("Mira");
    const bool said = test::spinUntil(read);
    ::dup2(kept, STDERR_FILENO);
    for (const int fd : {kept, pipe[0], pipe[1]}) ::close(fd);
    EXPECT_TRUE(said) << logged;
    EXPECT_FALSE(session->account->renameError()) << "the account tab has nothing to show for it";
}

TEST_F(Application, TheSettingsActionsReportTheirProgressAndEnd) {
    start({"--demo", "--sim-card"});
    ArtistSettingsState& state = session->settingsState;
    EXPECT_EQ(state.updates.line(), ZVUpdatesLine::off()) << "no updater is bound";
    EXPECT_FALSE(state.updates.canCheck());

    state.retry();
    EXPECT_TRUE(state.searching());
    EXPECT_TRUE(test::spinUntil([&] { return !state.searching(); }));

    state.checkUpdates();
    EXPECT_EQ(state.updateCheck(), ArtistUpdateCheck::checking);
    EXPECT_TRUE(test::spinUntil([&] { return state.updateCheck() == ArtistUpdateCheck::unavailable; }));

    // A simulated card is no PipeWire device: the tone cannot start, and says so.
    state.testSound();
    EXPECT_FALSE(state.testing());

    showWindow();
    QAction* settings = nullptr;
    for (QAction* menu : menus()) {
        for (QAction* item : menu->menu()->actions()) {
            if (item->text().startsWith("Settings")) settings = item;
        }
    }
    ASSERT_TRUE(settings);
    settings->trigger();
    ASSERT_TRUE(session->settingsWindow.isVisible());
    const ZVSettingsPanel* made = session->settingsWindow.window();
    settings->trigger();
    settings->trigger();
    EXPECT_EQ(session->settingsWindow.window(), made) << "made once, then only hidden and shown";
    EXPECT_EQ(session->account->sheetParent(), made) << "the account's dialogs open over the settings";
}

} // namespace
} // namespace zv
