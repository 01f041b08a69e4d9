#include "e2e/app/direct_session.h"
#include "os/files.h"
#include "runtime/user_defaults.h"
#include "standins/producer/frames.h"
#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"

#include <gtest/gtest.h>

#include <csignal>

namespace zv::test {
namespace {

const Command kDemo{"--demo", "--sim-card"};

/// A number that a line of an X utility's output gives after `label`.
int numberAfter(const std::string& output, const std::string& label) {
    const std::size_t at = output.find(label);
    if (at == std::string::npos) throw std::runtime_error("no " + label + " in " + output);
    return std::stoi(output.substr(at + label.size()));
}

/// Where a window lies on the screen with the window manager's border and title bar.
QRect framed(const PrivateDisplay& display, const std::string& window) {
    const EnvironmentChanges on{{"DISPLAY", display.name()}};
    const std::string inside = mustRun({"xwininfo", "-id", window}, on);
    const QRect client(numberAfter(inside, "Absolute upper-left X:"), numberAfter(inside, "Absolute upper-left Y:"),
                       numberAfter(inside, "Width:"), numberAfter(inside, "Height:"));
    // As in "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom.
    const QStringList edges =
        QString::fromStdString(mustRun({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, on)).section('=', 1).split(',');
    if (edges.size() != 4) return client;
    return client.adjusted(-edges[0].trimmed().toInt(), -edges[2].trimmed().toInt(), edges[1].trimmed().toInt(),
                           edges[3].trimmed().toInt());
}

class SettingsWindow : public testing::Test {
protected:
    void start(const EnvironmentChanges& environment = {}) {
        app.reset();
        app.emplace(display, kDemo, environment);
    }

    void open(const QString& tab, const QString& window = "Settings") {
        app->key("ctrl+comma");
        app->click(Wanted(tab).withRole("push button").inWindow(window));
    }

    [[nodiscard]] bool drawerOpens() {
        const Wanted mySound = Wanted("My sound").withRole("push button").inWindow("ZOLVANE");
        return waitUntil([&] { return app->control(mySound).selected; });
    }

    PrivateHome home;
    PrivateDisplay display;
    std::optional<RunningApplication> app;
};

// Settings that a crash or a hand garbled are the user's still: the program starts afresh, keeps the file beside the
// new one and says so in its log; in either language.
TEST_F(SettingsWindow, ASettingsFileThatCannotBeReadIsKeptBesideTheNewOne) {
    const std::filesystem::path file = UserDefaults::fileOf("com.vantrell.zolvane.performer");
    const struct {
        const char* language;
        const char* settings;
        const char* tab;
        const char* kept; ///< the name of the copy
    } languages[] = {
        {"en", "Settings", "Storage", ".unreadable"},
        {"ru", "Настройки", "Хранилище", ".unreadable-"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        const std::string garbled = std::string(R"({"artist.setup": "skipped", "artist.language": )") + l.language;
        ASSERT_FALSE(os::writeFileAtomically(file, garbled));
        start({{"PERFORMER_LANG", l.language}});
        EXPECT_TRUE(app->waitForLog("could not be read; it is kept as " + QString::fromStdString(file.string())));
        open(l.tab, l.settings);
        const Wanted tab = Wanted(l.tab).withRole("push button").inWindow(l.settings);
        EXPECT_TRUE(waitUntil([&] { return app->control(tab).selected; }));
        display.saveScreenshot(artifactPath(std::string("settings/unreadable-kept-") + l.language + ".png"));
        app->process().signal(SIGINT);
        EXPECT_EQ(app->waitForExit(), 0);
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with(file.filename().string() + l.kept))
                copies.push_back(os::readFile(entry.path()).value_or(""));
        }
        EXPECT_EQ(copies, std::vector<std::string>{garbled});
        EXPECT_TRUE(UserDefaults("com.vantrell.zolvane.performer").contains("vantrell.migratedFrom"))
            << "the new settings read back: " << os::readFile(file).value_or("");
    }
}

TEST_F(SettingsWindow, ARecordedShortcutNamesItsConflictTakesTheKeyOnReplaceAndKeepsIt) {
    start();
    open("Shortcuts");
    app->click(Wanted("My sound").withRole("push button").inWindow("Settings"));

    app->key("ctrl+q");
    EXPECT_TRUE(app->waitFor(Wanted::containing("reserved by the system").inWindow("Settings")));
    EXPECT_TRUE(app->process().running()) << "Ctrl+Q was a key to record, not a quit";

    app->key("Tab");
    EXPECT_TRUE(app->waitFor(Wanted::containing("already used for “Talk”").inWindow("Settings")));
    app->saveScreenshot("shortcut-conflict");
    app->click(Wanted("Replace").withRole("push button").inWindow("Settings"));
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("already used").inWindow("Settings")));
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(Wanted("Replace").inWindow("Settings")));

    display.xdotool({"windowactivate", "--sync", app->windowID()});
    app->key("Tab");
    EXPECT_TRUE(drawerOpens()) << "the new key works at once";

    start();
    app->key("Tab");
    EXPECT_TRUE(drawerOpens()) << "and after a restart";
}

TEST_F(SettingsWindow, ChangingTheLanguageRetextsEveryOpenWindow) {
    start({{"PERFORMER_LANG", std::nullopt}, {"LANG", "en_US.UTF-8"}}); // a forced language would stay
    open("General");
    app->openMenu(Wanted("Language").withRole("button menu").inWindow("Settings"));
    // The second entry: "Русский".
    display.xdotool({"key", "Down", "Down", "Return"});
    EXPECT_TRUE(app->waitFor(Wanted("Основные").withRole("push button").inWindow("Настройки")));
    EXPECT_TRUE(app->waitFor(Wanted("Мой звук").withRole("push button").inWindow("ZOLVANE")));
    app->saveScreenshot("settings-russian");
}

TEST_F(SettingsWindow, TakesEveryKeyTypedIntoItAndEscapeGivesTheShortcutsBackToTheMainWindow) {
    start();
    open("Shortcuts");
    const Wanted mySound = Wanted("My sound").withRole("push button").inWindow("ZOLVANE");
    app->key("q"); // My sound's own key, typed where no field has the keyboard
    const Wanted search = Wanted("Search actions or keys").withRole("text").inWindow("Settings");
    app->click(search);
    app->type("quiet keys");
    EXPECT_TRUE(waitUntil([&] { return app->control(search).text == "quiet keys"; }))
        << app->control(search).text.toStdString();
    display.saveScreenshot(artifactPath("app/settings-search-typed.png"));
    EXPECT_FALSE(app->control(mySound).selected);

    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(search));
    app->key("q");
    EXPECT_TRUE(drawerOpens()) << "the main window has the keyboard again";
}

TEST_F(SettingsWindow, EscapeClosesTheSignInDialogAndTheShortcutsWorkAgainInTheMainWindow) {
    start();
    open("Account");
    app->click(Wanted("Sign In").withRole("push button").inWindow("Settings"));
    const Wanted email = Wanted("Email").withRole("text").inWindow("Vantrell Artist");
    ASSERT_TRUE(app->waitFor(email));
    app->type("q");
    EXPECT_TRUE(waitUntil([&] { return app->control(email).text == "q"; }));
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(email));
    display.saveScreenshot(artifactPath("app/sign-in-escaped.png"));
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(Wanted("Account").withRole("push button").inWindow("Settings")));
    app->key("q");
    EXPECT_TRUE(drawerOpens());
}

TEST_F(SettingsWindow, KeepsItsTabBarInOnePlaceAcrossAllItsTabs) {
    start();
    open("General");
    const auto tab = [](const char* name) { return Wanted(name).withRole("push button").inWindow("Settings"); };
    // Where a person has dragged it.
    const std::string panel = display.waitForWindow("Settings").value();
    const QPoint before = app->control(tab("General")).frame.topLeft();
    display.xdotool({"windowmove", "--sync", panel, "120", "90"});
    ASSERT_TRUE(waitUntil([&] { return app->control(tab("General")).frame.topLeft() != before; }));
    const QPoint place = app->control(tab("General")).frame.topLeft();
    for (const char* name : {"Audio", "Camera", "Mix", "Shortcuts", "Storage", "Account", "About", "General"}) {
        app->click(tab(name));
        ASSERT_TRUE(waitUntil([&] { return app->control(tab(name)).selected; })) << name;
        EXPECT_EQ(app->control(tab("General")).frame.topLeft(), place) << "after " << name;
    }
}

// As in the setup assistant: the simulated card is inside the program, out of the sound server's reach.
TEST_F(SettingsWindow, OnTheSimulatedCardTheTestSoundSaysWhyItCannotPlay) {
    for (const auto& [language, tab, window, test, why] :
         {std::tuple{"en", "Audio", "Settings", "Test", "goes through the system’s sound server"},
          std::tuple{"ru", "Звук", "Настройки", "Проверить", "идёт через звуковой сервер системы"}}) {
        start({{"PERFORMER_LANG", language}});
        open(tab, window);
        const Wanted button = Wanted(test).withRole("push button").inWindow(window);
        const Wanted said = Wanted::containing(why).inWindow(window);
        ASSERT_TRUE(app->waitFor(button)) << language;
        EXPECT_FALSE(app->find(said)) << language << ": until a test is asked for";
        app->click(button);
        EXPECT_TRUE(app->waitFor(said)) << language;
        EXPECT_TRUE(app->control(button).enabled) << language << ": nothing plays";
        display.saveScreenshot(artifactPath(std::string("app/settings-test-simulated-") + language + ".png"));
    }
}

// Closing only hides the window, by Escape as by the window manager's close button, and its gear brings it back each
// time, in either language.
TEST_F(SettingsWindow, OpensAgainByItsGearAfterEscapeAndAfterItsCloseButton) {
    for (const auto& [language, title, gear, tab] : {std::tuple{"en", "Settings", "Settings", "General"},
                                                     std::tuple{"ru", "Настройки", "Настройки", "Основные"}}) {
        start({{"PERFORMER_LANG", language}});
        const Wanted shown = Wanted(tab).withRole("push button").inWindow(title);
        for (const bool byButton : {false, true, false, true}) {
            const std::string how = std::string(language) + (byButton ? ", the close button" : ", Escape");
            app->click(Wanted(gear).withRole("push button").inWindow("ZOLVANE"));
            ASSERT_TRUE(app->waitFor(shown)) << how;
            const std::optional<std::string> window = display.waitForWindow(title);
            ASSERT_TRUE(window) << how;
            if (byButton) {
                // Openbox's buttons end its title bar at the right: close is the last of them.
                const QRect frame = framed(display, *window);
                app->moveTo({frame.right() - 8, frame.top() + 10});
                display.xdotool({"click", "1"});
            } else {
                // A key goes to the window that the window manager has given the keyboard.
                ASSERT_TRUE(waitUntil([&] {
                    return QString::fromStdString(display.xdotool({"getactivewindow"})).trimmed().toStdString() ==
                           *window;
                })) << how;
                app->key("Escape");
            }
            ASSERT_TRUE(app->waitUntilGone(shown)) << how;
        }
        app->click(Wanted(gear).withRole("push button").inWindow("ZOLVANE"));
        EXPECT_TRUE(app->waitFor(shown)) << language;
        display.saveScreenshot(artifactPath(std::string("app/settings-again-") + language + ".png"));
    }
}

TEST_F(SettingsWindow, ShowsNoAirDropCardWithoutPeerToPeerWifi) {
    start();
    open("General");
    ASSERT_TRUE(app->waitFor(Wanted("Language").withRole("button menu").inWindow("Settings")));
    EXPECT_FALSE(app->find(Wanted::containing("AirDrop").inWindow("Settings")));
    EXPECT_FALSE(app->find(Wanted::containing("Pause sharing").inWindow("Settings")));
}

TEST(WindowsOnTheScreen, TheMainWindowAndEveryTabOfTheSettingsFitWholeOnALaptopsScreen) {
    const PrivateHome home;
    for (const QSize size : {QSize(1440, 900), QSize(1024, 640)}) {
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(name);
        const PrivateDisplay display(size.width(), size.height());
        const QRect screen({0, 0}, size);
        RunningApplication app(display, kDemo);
        const auto fits = [&](const std::string& window) {
            QRect frame;
            const bool inside = waitUntil([&] { return screen.contains(frame = framed(display, window)); });
            return inside ? testing::AssertionSuccess()
                          : testing::AssertionFailure() << "lies at " << frame.x() << "," << frame.y() << " "
                                                        << frame.width() << "x" << frame.height();
        };
        EXPECT_TRUE(fits(app.windowID())) << "the main window";

        app.key("ctrl+comma");
        const std::string panel = display.waitForWindow("Settings").value();
        for (const char* tab : {"General", "Audio", "Camera", "Mix", "Shortcuts", "Storage", "Account", "About"}) {
            const Wanted button = Wanted(tab).withRole("push button").inWindow("Settings");
            app.click(button);
            ASSERT_TRUE(waitUntil([&] { return app.control(button).selected; })) << tab;
            EXPECT_TRUE(fits(panel)) << tab;
        }
        display.saveScreenshot(artifactPath("app/settings-" + name + ".png"));
        app.key("Escape");
        ASSERT_TRUE(app.waitUntilGone(Wanted("About").withRole("push button").inWindow("Settings")));

        // The window manager's maximize, by a double click on the title bar, gives the window the whole screen.
        const QRect before = framed(display, app.windowID());
        app.moveTo({before.center().x(), before.top() + 8});
        display.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
        EXPECT_TRUE(waitUntil([&] { return framed(display, app.windowID()) == screen; }))
            << "maximized, the main window lies at " << framed(display, app.windowID()).y();
        display.saveScreenshot(artifactPath("app/maximized-" + name + ".png"));
    }
}

/// As in "1024x600-1.5-ru": a screen, its scale and the language shown on it, for a trace and a screenshot's name.
std::string screenName(QSize screen, double scale, const char* language) {
    return std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "-" +
           QString::number(scale).toStdString() + "-" + language;
}

/// Whether a window's frame lies whole on the screen, waiting for the window manager to have placed it.
testing::AssertionResult liesWholeOn(const QRect& screen, const PrivateDisplay& display, const std::string& window) {
    QRect frame;
    if (waitUntil([&] { return screen.contains(frame = framed(display, window)); })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "lies at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                       << frame.height();
}

/// What a window asks of the window manager's frame around it, as the Motif hints put it: which functions the frame
/// offers and which decorations it draws.
struct FrameAsked {
    unsigned functions = 0;
    unsigned decorations = 0;
};

FrameAsked frameAsked(const PrivateDisplay& display, const std::string& window) {
    // As in "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x26, 0x1e, 0x0, 0x0": flags, functions, decorations, ...
    const QStringList fields =
        QString::fromStdString(mustRun({"xprop", "-id", window, "_MOTIF_WM_HINTS"}, {{"DISPLAY", display.name()}}))
            .section('=', 1)
            .split(',');
    if (fields.size() < 3) return {};
    return {fields[1].trimmed().toUInt(nullptr, 16), fields[2].trimmed().toUInt(nullptr, 16)};
}

// On a small screen scaled by 1.25 or 1.5 the main window, its least size as wide as the screen's points less its
// borders, is framed a pixel past the screen's edge by the rounding between points and pixels: it lies whole,
// borders included. On a laptop's screen and a desktop's it lies where it always did, whole too. The window is placed
// again at whichever event first lets its frame be read: waiting for its first activation alone, it stayed where it
// was first put when load brought that activation before the frame.
TEST(WindowsOnTheScreen, TheMainWindowLiesWholeOnASmallScaledScreenBordersIncluded) {
    const struct {
        const char* language;
        QSize screen;
        double scale;
    } cases[] = {
        {"en", {1024, 600}, 1.5}, {"ru", {1024, 600}, 1.5}, {"en", {1024, 600}, 1.25},
        {"ru", {1366, 768}, 1.5}, {"en", {1024, 640}, 1},   {"ru", {1920, 1080}, 1},
    };
    for (const auto& c : cases) {
        const std::string name = screenName(c.screen, c.scale, c.language);
        SCOPED_TRACE(name);
        const PrivateHome home;
        const PrivateDisplay display(c.screen.width(), c.screen.height());
        RunningApplication app(
            display, kDemo,
            {{"PERFORMER_LANG", c.language}, {"QT_SCALE_FACTOR", QString::number(c.scale).toStdString()}});
        EXPECT_TRUE(liesWholeOn({{0, 0}, c.screen}, display, app.windowID()));
        display.saveScreenshot(artifactPath("app/main-" + name + ".png"));
    }
}

// A netbook's screen at a scale of 1.25 is 480 points high, at 1.5 also 683 wide: lower and narrower than the
// assistant, whose window, title bar included, lies whole on the screen, where its title bar lay above it, and whose
// buttons stay in reach, where its Skip lay out of view. A laptop's screen and a desktop's hold it as it is.
TEST(WindowsOnTheScreen, TheSetupAssistantLiesWholeOnAScreenLowerThanItselfWithItsButtonsInReach) {
    const struct {
        const char* language;
        QSize screen;
        double scale;
        QString title, skip, back, next;
    } cases[] = {
        {"en", {1024, 600}, 1.25, "Audio Setup", "Skip", "Back", "Continue"},
        {"ru", {1024, 600}, 1.5, "Настройка звука", "Пропустить", "Назад", "Продолжить"},
        {"ru", {1366, 768}, 1, "Настройка звука", "Пропустить", "Назад", "Продолжить"},
        {"en", {1920, 1080}, 1, "Audio Setup", "Skip", "Back", "Continue"},
    };
    for (const auto& c : cases) {
        const std::string name = screenName(c.screen, c.scale, c.language);
        SCOPED_TRACE(name);
        const PrivateHome home;
        const PrivateDisplay display(c.screen.width(), c.screen.height());
        const QRect screen({0, 0}, c.screen);
        RunningApplication app(
            display, {"--sim-card"},
            {{"PERFORMER_LANG", c.language}, {"QT_SCALE_FACTOR", QString::number(c.scale).toStdString()}});
        const Wanted skip = Wanted(c.skip).inWindow(c.title);
        ASSERT_TRUE(app.waitFor(skip)) << "a fresh profile's setup assistant";
        const std::string window = display.waitForWindow(c.title.toStdString()).value();
        EXPECT_TRUE(liesWholeOn(screen, display, window));
        display.saveScreenshot(artifactPath("app/setup-" + name + ".png"));
        // Titled and closable, and no more: it asks for a title bar with a close button, and for no button or function
        // that would minimise or maximise it. (Openbox draws those buttons on every window whatever it asks.)
        constexpr unsigned kMinimize = 0x08, kMaximize = 0x10, kClose = 0x20;
        constexpr unsigned kTitle = 0x08, kMinimizeButton = 0x20, kMaximizeButton = 0x40;
        const FrameAsked asked = frameAsked(display, window);
        EXPECT_EQ(asked.functions & (kMinimize | kMaximize | kClose), kClose) << std::hex << asked.functions;
        EXPECT_EQ(asked.decorations & (kTitle | kMinimizeButton | kMaximizeButton), kTitle)
            << std::hex << asked.decorations;

        // The controls tell their frames in the application's points, and the pointer moves in the screen's pixels.
        const QRect inside = framed(display, window);
        for (const QString& button : {c.skip, c.back, c.next}) {
            const QRect points = app.control(Wanted(button).inWindow(c.title)).frame;
            const QRect pixels =
                QRectF(QPointF(points.topLeft()) * c.scale, QSizeF(points.size()) * c.scale).toAlignedRect();
            EXPECT_TRUE(inside.contains(pixels)) << button.toStdString() << " lies at " << pixels.y();
        }
        app.moveTo(app.control(skip).frame.center() * c.scale);
        display.xdotool({"click", "1"});
        EXPECT_TRUE(app.waitUntilGone(skip)) << "a click on Skip ends the assistant";
    }
}

// A netbook's screen at a scale of 1.25 is 480 points high, and at 1.5 is 400: lower than the notepad's first window,
// and at 1.5 than its least, whose own window, title bar and foot included, lies whole on the screen, where its title
// bar lay above it. A laptop's screen and a desktop's hold it as it is.
TEST_F(DirectSession, TheDetachedNotepadLiesWholeOnAScaledScreenLowerThanItself) {
    const struct {
        const char* language;
        QSize screen;
        double scale;
        QString lyrics, detach, title;
    } cases[] = {
        {"en", {1024, 600}, 1.25, "Lyrics", "Open in its own window", "Notepad — Mira"},
        {"ru", {1024, 600}, 1.5, "Текст", "Открыть в отдельном окне", "Блокнот — Mira"},
        {"en", {1366, 768}, 1, "Lyrics", "Open in its own window", "Notepad — Mira"},
        {"ru", {1920, 1080}, 1, "Текст", "Открыть в отдельном окне", "Блокнот — Mira"},
    };
    // Each screen meets the notepad for the first time, where the frame that the screen before kept would place it.
    std::optional<PrivateHome> profile;
    const auto end = [&] {
        app.reset();
        producer.reset();
        display.reset();
        profile.reset();
    };
    for (const auto& c : cases) {
        const std::string name = screenName(c.screen, c.scale, c.language);
        SCOPED_TRACE(name);
        end();
        profile.emplace();
        display.emplace(c.screen.width(), c.screen.height());
        start("Mira", {"--sim-card"},
              {{"PERFORMER_LANG", c.language}, {"QT_SCALE_FACTOR", QString::number(c.scale).toStdString()}});
        producer->shareNotebookTab("Verse", "first line");
        const auto press = [&](const QString& name) {
            app->moveTo(app->control(Wanted(name).withRole("push button")).frame.center() * c.scale);
            display->xdotool({"click", "1"});
        };
        press(c.lyrics);
        ASSERT_TRUE(app->waitFor(Wanted::containing("first line")));
        press(c.detach);
        const std::optional<std::string> window = display->waitForWindow(c.title.toStdString());
        ASSERT_TRUE(window) << "the notepad's own window";
        EXPECT_TRUE(liesWholeOn({{0, 0}, c.screen}, *display, *window));
        display->saveScreenshot(artifactPath("app/notepad-" + name + ".png"));
    }
    end();
}

TEST_F(DirectSession, ATakeLocksTheAudioSettingsUntilItEnds) {
    start();
    app->key("ctrl+comma");
    app->click(Wanted("Audio").withRole("push button").inWindow("Settings"));
    const Wanted locked = Wanted::containing("A take is being recorded").inWindow("Settings");
    ASSERT_TRUE(app->waitFor(Wanted("Devices").inWindow("Settings")));
    EXPECT_FALSE(app->find(locked));

    // A pick on the devices card and one on the channels card.
    const Wanted buffer = Wanted("Buffer size").withRole("button menu").inWindow("Settings");
    const Wanted speakers = Wanted("Speakers").withRole("push button").inWindow("Settings");
    const auto usable = [&] { return app->control(buffer).enabled && app->control(speakers).enabled; };
    const auto shut = [&] { return !app->control(buffer).enabled && !app->control(speakers).enabled; };
    ASSERT_TRUE(waitUntil(usable));

    producer->sendEvent(standin::numberEvent("rec_on", 3));
    EXPECT_TRUE(app->waitFor(locked));
    EXPECT_TRUE(waitUntil(shut)) << "neither card takes a pick during a take";
    app->saveScreenshot("settings-locked");
    producer->sendEvent(standin::numberEvent("rec_off", 3));
    EXPECT_TRUE(app->waitUntilGone(locked));
    EXPECT_TRUE(waitUntil(usable));
}

} // namespace
} // namespace zv::test
