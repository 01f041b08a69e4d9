// Keys typed into the real program's text fields, while a session runs and its single-key shortcuts wait: every
// letter belongs to the field, in the sign-in dialog after a refusal as much as in the notepad.

#include "e2e/app/account_menu.h"
#include "e2e/app/direct_session.h"
#include "engine/notebook/notebook.h"
#include "runtime/user_defaults.h"
#include "standins/service/service.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"
#include "support/system/private_keyring.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace zv::test {
namespace {

using standin::Service;

const QString kEmail = "vera@example.org";
/// Letters and a digit that the session has shortcuts for: My sound, the microphone, the notepad, the click,
/// the self view, the camera, a preset.
const QString kPassword = "quiet keys save 1";
const Wanted kMicOn = "Microphone is on";
const Wanted kDrawer = Wanted::containing("Reverb").withRole("slider");

/// What a person reads on the way to the sign-in dialog and in it.
struct Language {
    const char* code;
    QString settings, account, signIn, email, password, refused, micOn, reverb, headerAccount;
};

const Language kLanguages[] = {
    {"en", "Settings", "Account", "Sign In", "Email", "Password", "Incorrect email or password", "Microphone is on",
     "Reverb", "Account"},
    {"ru", "Настройки", "Аккаунт", "Войти в аккаунт", "Почта", "Пароль", "Неверная почта или пароль",
     "Микрофон включён", "Реверб", "Учётная запись"},
};

class Keys : public testing::Test {
protected:
    /// Each language signs in afresh, with a keyring of its own.
    void launch(const Language& language) {
        app.reset();
        keyring.reset();
        bus.emplace();
        keyring.emplace(*bus);
        app.emplace(display, Command{"--demo", "--sim-card"},
                    EnvironmentChanges{{"ZOLVANE_SERVICE_PROFILE", service->profileFile().string()},
                                       {"PERFORMER_LANG", language.code}});
    }

    /// What the session shows of the states that the letters of the password would change.
    [[nodiscard]] std::vector<bool> sessionState(const Language& language) const {
        return {app->find(language.micOn).has_value(),
                app->find(Wanted::containing(language.reverb).withRole("slider")).has_value()};
    }

    [[nodiscard]] static Wanted field(const QString& name) {
        return Wanted(name).withRole("text").inWindow(kAccountDialog);
    }

    std::optional<Service> service;
    std::optional<PrivateBus> bus;
    std::optional<PrivateKeyring> keyring;
    const PrivateDisplay display;
    std::optional<RunningApplication> app;
};

TEST_F(Keys, APasswordRetypedAfterARefusalReachesTheFieldWholeAndLeavesTheSessionAlone) {
    if (!inOwnNamespaces(Service::hosts())) return;
    service.emplace();
    service->accounts.addAccount(kEmail, kPassword, "Vera");
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.code);
        launch(language);
        ASSERT_TRUE(app->waitFor(language.micOn));
        const std::vector<bool> before = sessionState(language);
        app->click(Wanted(language.settings).withRole("push button").inWindow("ZOLVANE"));
        app->click(Wanted(language.account).withRole("push button").inWindow(language.settings));
        app->click(Wanted(language.signIn).withRole("push button").inWindow(language.settings));
        ASSERT_TRUE(app->waitFor(field(language.email)));
        app->click(field(language.email));
        app->type(kEmail.toStdString());
        app->click(field(language.password));
        app->type("not it");
        app->key("Return");
        ASSERT_TRUE(app->waitFor(Wanted::containing(language.refused).inWindow(kAccountDialog)));
        display.saveScreenshot(artifactPath(std::string("app/keys-refused-") + language.code + ".png"));

        // As a person does: the field still shows that it has the keyboard, so the password is typed again at once.
        app->key("ctrl+a");
        app->type(kPassword.toStdString());
        EXPECT_EQ(sessionState(language), before);
        app->key("Return");
        EXPECT_TRUE(app->waitUntilGone(kAccountDialog));
        EXPECT_TRUE(app->waitFor(Wanted(language.headerAccount).inWindow("ZOLVANE"))) << "signed in";
    }
}

/// A session with the producer, whose shortcuts wait for the same letters.
class TypedInASession : public DirectSession {
protected:
    void SetUp() override {
        start();
        producer->shareNotebookTab("Verse", "first line");
    }

    [[nodiscard]] std::vector<bool> sessionState() const {
        return {app->find(kMicOn).has_value(), app->find(kDrawer).has_value(),
                app->find("Open in its own window").has_value()};
    }

    /// The shared note's text with its sizes, as the producer holds it.
    [[nodiscard]] std::string noteFormat() {
        std::string shown;
        producer->withNotebook([&](zv_nt& book) { shown = zv_nt_fmt(*zv_nt_at(book, 0), false); });
        return shown;
    }

    /// Opens the lyrics and puts the caret at the end of the note, by the word that the text size sizes.
    void typeAtTheEndOfTheLyrics() {
        const Wanted editor = Wanted::containing("first line").withRole("text").inWindow("ZOLVANE");
        app->click("Lyrics");
        ASSERT_TRUE(app->waitFor(editor));
        app->click(editor);
        app->key("ctrl+End");
    }
};

TEST_F(TypedInASession, ALevelTypedIntoTheMixersFieldIsTheFieldsAndLoadsNoPreset) {
    app->click("My sound");
    const Wanted field = Wanted("Playback volume").withRole("push button");
    const Wanted fader = Wanted("Playback volume").withRole("slider");
    const std::optional<double> atFirst = app->control(fader).value;
    app->click(field, 2);
    app->type("-12"); // 1 and 2 load presets while the drawer is open
    EXPECT_EQ(app->control(Wanted("Playback volume").withRole("text")).text, "-12");
    app->key("Return");
    EXPECT_TRUE(waitUntil([&] { return app->control(fader).value < atFirst; }));
    EXPECT_TRUE(app->find(kDrawer));
}

TEST_F(TypedInASession, LettersTypedIntoTheNotepadAreTextInTheMainWindowAndInItsOwn) {
    const std::string typed = " quiet keys save 1";
    const Wanted editor = Wanted::containing("first line");
    app->click("Lyrics");
    ASSERT_TRUE(app->waitFor(editor.inWindow("ZOLVANE")));
    const std::vector<bool> before = sessionState();
    app->click(editor);
    app->key("ctrl+End");
    app->type(typed);
    EXPECT_TRUE(app->waitFor(Wanted::containing(QString::fromStdString("first line" + typed)).inWindow("ZOLVANE")));
    EXPECT_EQ(sessionState(), before);

    const QString detached = "Notepad — Mira";
    app->click("Open in its own window");
    ASSERT_TRUE(app->waitFor(editor.inWindow(detached)));
    app->click(editor.inWindow(detached));
    app->key("ctrl+End");
    app->type(typed);
    EXPECT_TRUE(
        app->waitFor(Wanted::containing(QString::fromStdString("first line" + typed + typed)).inWindow(detached)));
    EXPECT_TRUE(app->find(editor.inWindow(detached))) << "the notepad stays in its window";
    EXPECT_TRUE(app->find(kMicOn));
    EXPECT_FALSE(app->find(kDrawer));
}

// A paste that would take the note past what a notebook holds is not kept, and the notepad says so, where the pasted
// text would otherwise vanish without a word; the note goes on taking what fits.
TEST_F(TypedInASession, APasteThatWouldOverfillTheNoteSaysItWasNotKept) {
    const std::string line(239, 'x');
    std::string lyrics;
    for (int i = 0; i < 1000; ++i) lyrics += line + "\n";
    producer->withNotebook([&](zv_nt& book) { zv_nt_set_text(book, zv_nt_at(book, 0)->id, lyrics); });
    const auto producers = [&] {
        std::string text;
        producer->withNotebook([&](zv_nt& book) { text = zv_nt_text(*zv_nt_at(book, 0)); });
        return text;
    };
    const Wanted editor = Wanted::containing(QString::fromStdString(line)).withRole("text").inWindow("ZOLVANE");
    app->click("Lyrics");
    ASSERT_TRUE(app->waitFor(editor));
    app->click(editor);
    for (const char* key : {"ctrl+a", "ctrl+c", "ctrl+End", "ctrl+v"}) app->key(key);

    EXPECT_TRUE(app->waitFor(Wanted::containing("The note is full").inWindow("ZOLVANE")));
    EXPECT_EQ(producers(), lyrics);
    EXPECT_TRUE(waitUntil([&] { return app->control(editor).text.size() == static_cast<qsizetype>(lyrics.size()); }))
        << "the editor shows what the producer has";
    app->type("end");
    EXPECT_TRUE(waitUntil([&] { return producers() == lyrics + "end"; }));
}

// Moved by its keys while a person writes in it, the notepad takes the keyboard with it into its window and back, the
// caret where it stood: the words typed next are text there, where they reached the window's first control and the
// letters' shortcuts (the microphone, My sound, the notepad's own key, which docked it again).
TEST_F(TypedInASession, TheNotepadMovedByItsKeysWhileAPersonWritesKeepsTheWritingInItsWindowAndBackInTheMainOne) {
    const QString detached = "Notepad — Mira";
    const Wanted editor = Wanted::containing("first line").withRole("text");
    const auto micAndDrawer = [&] { return std::pair(app->find(kMicOn).has_value(), app->find(kDrawer).has_value()); };
    const auto textIn = [&](const QString& window) {
        const std::optional<Control> shown = app->find(editor.inWindow(window));
        return shown ? shown->text : QString();
    };
    typeAtTheEndOfTheLyrics();
    const auto before = micAndDrawer();
    const struct {
        const char* what;
        QString window;
        std::string words;
    } moves[] = {
        {"into its window", detached, " save verse"},
        {"back into the main window", "ZOLVANE", " quiet ask"},
    };
    std::string written = "first line";
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        app->key("ctrl+alt+n");
        ASSERT_TRUE(app->waitFor(editor.inWindow(move.window)));
        ASSERT_TRUE(app->waitForKeyboard());
        app->type(move.words);
        written += move.words;
        EXPECT_TRUE(waitUntil([&] { return textIn(move.window) == written.c_str(); }))
            << textIn(move.window).toStdString();
        EXPECT_EQ(micAndDrawer(), before);
        display->saveScreenshot(artifactPath("app/notepad-moved-" + std::to_string(&move - moves) + ".png"));
    }
}

// Moved while the keyboard is elsewhere, the notepad leaves the letters to their shortcuts in its window and back in
// the main one, however it docks: the window gives its first tab the keyboard, which is no writing, and My sound's
// letter became text at the start of the shared note.
TEST_F(TypedInASession, TheNotepadMovedWhileThePersonWritesElsewhereLeavesTheLettersToTheirShortcuts) {
    const QString detached = "Notepad — Mira";
    const Wanted editor = Wanted::containing("first line").withRole("text");
    const struct {
        const char* what;
        std::string keys;
    } docks[] = {{"by its key", "ctrl+alt+n"}, {"by its frame's close button", "alt+F4"}};
    app->click("Lyrics");
    ASSERT_TRUE(app->waitFor(editor.inWindow("ZOLVANE")));
    app->click(Wanted("Level of your voice").withRole("slider"));
    for (const auto& dock : docks) {
        SCOPED_TRACE(dock.what);
        const bool drawerOpen = app->find(kDrawer).has_value();
        app->key("ctrl+alt+n");
        ASSERT_TRUE(app->waitFor(editor.inWindow(detached)));
        ASSERT_TRUE(app->waitForKeyboard());
        app->key("q");
        EXPECT_TRUE(waitUntil([&] { return app->find(kDrawer).has_value() != drawerOpen; }))
            << "My sound, in its window";
        app->key(dock.keys);
        ASSERT_TRUE(app->waitFor(editor.inWindow("ZOLVANE")));
        ASSERT_TRUE(app->waitForKeyboard());
        app->key("q");
        EXPECT_TRUE(waitUntil([&] { return app->find(kDrawer).has_value() == drawerOpen; })) << "My sound, docked";
        EXPECT_EQ(app->control(editor.inWindow("ZOLVANE")).text, QString("first line"));
    }
}

TEST_F(TypedInASession, AClickOutsideTheNotepadOrEscapeInItGivesTheLettersBackToTheirShortcuts) {
    const Wanted editor = Wanted::containing("first line").withRole("text").inWindow("ZOLVANE");
    app->click("Lyrics");
    ASSERT_TRUE(app->waitFor(editor));
    const QRect window = app->control("ZOLVANE").frame;
    const QRect header = app->control(Wanted("Mira").withRole("label").inWindow("ZOLVANE")).frame;
    const QRect status = app->control(Wanted::containing("can hear you").inWindow("ZOLVANE")).frame;
    const auto clickAt = [&](QPoint point) {
        app->moveTo(point);
        display->xdotool({"click", "1"});
    };
    const struct {
        const char* what;
        std::function<void()> leave;
    } ways[] = {
        {"a click on the video", [&] { clickAt({window.left() + window.width() / 4, window.center().y()}); }},
        {"a click on the header", [&] { clickAt(header.center()); }},
        {"a click on the status line", [&] { clickAt(status.center()); }},
        {"Escape", [&] { app->key("Escape"); }},
    };
    QString text = app->control(editor).text;
    bool clickOn = reported("click_on").flag;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        app->click(editor);
        app->key("ctrl+End");
        app->type("!");
        text += "!";
        ASSERT_TRUE(waitUntil([&] { return app->control(editor).text == text; })) << "typing reaches the notepad";
        way.leave();
        app->key("k");
        clickOn = !clickOn;
        EXPECT_TRUE(waitUntil([&] { return reported("click_on").flag == clickOn; })) << "k toggles the click";
        EXPECT_EQ(app->control(editor).text, text) << "and the lyrics are unchanged";
        EXPECT_TRUE(app->find(editor)) << "with the notepad still open";
    }
}

// Ctrl with equals and with minus are the shortcuts' larger and smaller text, which the notepad's zoom buttons name
// too. The text size has them first; the zoom has them where it leaves them, once the settings give the text size
// another key, and neither has them under the join card, which takes the window's keys.
TEST_F(TypedInASession, CtrlWithEqualsOrMinusSizesTheWordZoomsWhereTheTextSizeLeavesTheKeyAndNeitherUnderACard) {
    const auto format = [&] { return noteFormat(); };
    const auto zoomed = [&](int percent) {
        return app->find(Wanted(QString("%1 %").arg(percent)).inWindow("ZOLVANE"));
    };
    ASSERT_NO_FATAL_FAILURE(typeAtTheEndOfTheLyrics());

    std::string before = format();
    app->key("ctrl+equal");
    EXPECT_TRUE(waitUntil([&] { return format() != before; })) << "the word by the caret grows";
    EXPECT_TRUE(zoomed(100));

    const Wanted field = Wanted("Invitation link").withRole("text");
    app->key("ctrl+shift+l");
    ASSERT_TRUE(app->waitFor(field));
    app->key("ctrl+equal");
    // The card gives its field the keyboard only when asked to.
    app->click(field);
    app->type("x"); // once it is in the field, the key before it has been taken
    ASSERT_TRUE(waitUntil([&] { return app->control(field).text == "x"; }));
    EXPECT_TRUE(zoomed(100)) << "the notes beneath the card keep their zoom";
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(field));

    app->key("ctrl+comma");
    app->click(Wanted("Shortcuts").withRole("push button").inWindow("Settings"));
    app->click(Wanted("Search actions or keys").withRole("text").inWindow("Settings"));
    app->type("Larger");
    app->click(Wanted("Larger text").withRole("push button").inWindow("Settings"));
    app->key("ctrl+shift+period");
    ASSERT_TRUE(app->waitFor(Wanted("Reset Larger text").inWindow("Settings"))) << "the row is changed";
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(Wanted("Shortcuts").inWindow("Settings")));
    ASSERT_TRUE(app->waitForKeyboard());
    app->key("ctrl+equal");
    EXPECT_TRUE(app->waitFor(Wanted("110 %").inWindow("ZOLVANE"))) << "Ctrl with equals is the zoom's now";
    before = format();
    app->key("ctrl+minus");
    EXPECT_TRUE(waitUntil([&] { return format() != before; })) << "and Ctrl with minus still the text size's";
    EXPECT_TRUE(zoomed(110));

    // The zoom's key is the window's, and under the card the window's keys are the card's.
    app->key("ctrl+shift+l");
    ASSERT_TRUE(app->waitFor(field));
    app->key("ctrl+equal");
    app->click(field);
    app->type("y");
    ASSERT_TRUE(waitUntil([&] { return app->control(field).text.endsWith("y"); }));
    EXPECT_TRUE(zoomed(110)) << "the notes beneath the card keep their zoom, with the key the zoom's as well";
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(field));
    ASSERT_TRUE(app->waitForKeyboard());
    app->key("ctrl+equal");
    EXPECT_TRUE(app->waitFor(Wanted("120 %").inWindow("ZOLVANE"))) << "and the zoom's again once the card has gone";
}

// The keypad's plus and minus with Ctrl are the keys of equals and minus: they size the word by the caret, and step
// the zoom once the settings give the text size other keys, as the main keyboard's do. So is equals with Shift, which
// types plus: Ctrl with it is Ctrl with equals, for the window's shortcuts and for the zoom alike.
TEST_F(TypedInASession, CtrlWithTheKeypadsPlusOrMinusSizesTheWordOrStepsTheZoomAsEqualsAndMinusDo) {
    const auto format = [&] { return noteFormat(); };
    const auto zoomed = [&](int percent) {
        return app->waitFor(Wanted(QString("%1 %").arg(percent)).inWindow("ZOLVANE"));
    };
    ASSERT_NO_FATAL_FAILURE(typeAtTheEndOfTheLyrics());
    for (const char* keys : {"ctrl+KP_Add", "ctrl+KP_Subtract", "ctrl+shift+equal"}) {
        SCOPED_TRACE(keys);
        const std::string before = format();
        app->key(keys);
        EXPECT_TRUE(waitUntil([&] { return format() != before; })) << "the word by the caret changes its size";
        EXPECT_TRUE(zoomed(100));
    }

    app->key("ctrl+comma");
    app->click(Wanted("Shortcuts").withRole("push button").inWindow("Settings"));
    const struct {
        const char* row;
        const char* otherKeys;
    } rows[] = {{"Larger text", "ctrl+shift+period"}, {"Smaller text", "ctrl+shift+comma"}};
    for (const auto& row : rows) {
        const Wanted search = Wanted("Search actions or keys").withRole("text").inWindow("Settings");
        app->click(search);
        app->key("ctrl+a");
        app->type(row.row);
        app->click(Wanted(row.row).withRole("push button").inWindow("Settings"));
        app->key(row.otherKeys);
        ASSERT_TRUE(app->waitFor(Wanted(QString("Reset ") + row.row).inWindow("Settings"))) << row.row;
    }
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(Wanted("Shortcuts").inWindow("Settings")));
    ASSERT_TRUE(app->waitForKeyboard());

    const struct {
        const char* keys;
        int percent;
    } steps[] = {{"ctrl+KP_Add", 110}, {"ctrl+KP_Add", 120}, {"ctrl+KP_Subtract", 110},
                 {"ctrl+equal", 120},  {"ctrl+minus", 110},  {"ctrl+shift+equal", 120}};
    const std::string sized = format();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        app->key(step.keys);
        EXPECT_TRUE(zoomed(step.percent)) << "the zoom steps";
    }
    EXPECT_EQ(format(), sized) << "and the text keeps its size";
    display->saveScreenshot(artifactPath("app/keypad-zoomed.png"));
}

// A session that ends takes the control that had the keyboard with it: the main screen that it leaves for gives the
// keyboard to a control of its own, so that Tab, Return and Space go on from there, whether the session was left by
// its keys or by a click on Leave.
TEST_F(TypedInASession, TheMainScreenThatASessionLeavesForTakesTheKeyboard) {
    const auto keyboardOnAControl = [&] {
        for (const Control& control : app->controls()) {
            if (control.focused && control.window == "ZOLVANE" && !control.frame.isEmpty()) return true;
        }
        return false;
    };
    const struct {
        const char* what;
        std::function<void()> leave;
    } ways[] = {
        {"its keys", [&] { app->key("ctrl+shift+e"); }},
        {"a click on Leave", [&] { app->click(Wanted("Leave").withRole("push button")); }},
    };
    // The setup assistant, which would open over the main screen, is done with.
    UserDefaults("com.vantrell.zolvane.performer").set("artist.setup", "skipped");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        start();
        ASSERT_TRUE(app->waitForKeyboard());
        app->key("Tab"); // from here on, the control that has the keyboard is ringed
        way.leave();
        ASSERT_TRUE(app->waitUntilGone(Wanted("Leave").withRole("push button")));
        EXPECT_TRUE(waitUntil(keyboardOnAControl)) << "a control of the main screen has the keyboard";
        display->saveScreenshot(artifactPath("app/left-by-" + std::to_string(&way - ways) + ".png"));
    }
}

/// The main window of a fresh profile, its setup assistant skipped: the idle screen.
/// Presses Tab until a control of `window` has the keyboard, and tells whether a ring then shows just outside it.
bool tabRingsAControl(const PrivateDisplay& display, RunningApplication& app, const QString& window) {
    const auto focused = [&]() -> std::optional<Control> {
        for (const Control& control : app.controls()) {
            if (control.focused && control.window == window && !control.frame.isEmpty()) return control;
        }
        return std::nullopt;
    };
    std::optional<Control> control;
    for (int tab = 0; tab < 6 && !control; ++tab) {
        display.xdotool({"key", "Tab"});
        static_cast<void>(waitUntil([&] { return focused().has_value(); }, std::chrono::seconds(1)));
        control = focused();
    }
    if (!control) return false;
    const QRect frame = control->frame;
    // Copper, a few pixels outside its left and its top edge.
    const auto copperBeside = [&](const std::function<QPoint(int)>& at) {
        return std::ranges::any_of(std::array{2, 3, 4}, [&](int out) { return app.colorAt(at(out))[0] > 150; });
    };
    return waitUntil([&] {
        return copperBeside([&](int out) { return QPoint(frame.left() - out, frame.center().y()); }) &&
               copperBeside([&](int out) { return QPoint(frame.center().x(), frame.top() - out); });
    });
}

// The desktop rings nothing that paints itself: the assistant and the settings ring where Tab went, as the main
// window does. Escape closes the assistant as its close button does.
TEST(KeyboardFocus, TabRingsAControlInTheAssistantAndTheSettingsAndEscapeClosesTheAssistant) {
    const PrivateHome home;
    const PrivateDisplay display;
    RunningApplication app{display, {"--sim-card"}};
    const Wanted skip = Wanted("Skip").inWindow("Audio Setup");
    ASSERT_TRUE(app.waitFor(skip)) << "a fresh profile's setup assistant";
    EXPECT_TRUE(tabRingsAControl(display, app, "Audio Setup"));
    display.saveScreenshot(artifactPath("app/setup-ringed.png"));
    display.xdotool({"key", "Escape"});
    ASSERT_TRUE(app.waitUntilGone(skip));

    ASSERT_TRUE(app.waitForKeyboard());
    app.key("ctrl+comma");
    ASSERT_TRUE(app.waitFor(Wanted("General").withRole("push button").inWindow("Settings")));
    EXPECT_TRUE(tabRingsAControl(display, app, "Settings"));
    display.saveScreenshot(artifactPath("app/settings-ringed.png"));
}

class IdleScreen : public testing::Test {
protected:
    void SetUp() override {
        const Wanted skip = Wanted("Skip").inWindow("Audio Setup");
        ASSERT_TRUE(app.waitFor(skip)) << "a fresh profile's setup assistant";
        app.click(skip);
        ASSERT_TRUE(app.waitUntilGone(skip));
        ASSERT_TRUE(app.waitForKeyboard());
    }

    const PrivateHome home;
    const PrivateDisplay display;
    RunningApplication app{display, {"--sim-card"}};
};

// Tab on the idle screen rings what has the keyboard: the Join button among them, just outside its edges.
TEST_F(IdleScreen, TabRingsTheJoinButton) {
    const QRect join = app.control(Wanted("Join").withRole("push button")).frame;
    const std::array<QPoint, 4> around{
        QPoint(join.left() - 2, join.center().y()), QPoint(join.right() + 2, join.center().y()),
        QPoint(join.center().x(), join.top() - 2), QPoint(join.center().x(), join.bottom() + 2)};
    const auto looks = [&] {
        std::array<std::array<int, 3>, 4> colors{};
        std::ranges::transform(around, colors.begin(), [&](QPoint point) { return app.colorAt(point); });
        return colors;
    };
    const auto plain = looks();
    // The control that has the keyboard, as the accessibility bus tells it.
    const auto focused = [&]() -> std::optional<QString> {
        for (const Control& control : app.controls()) {
            if (control.focused && (control.role == "push button" || control.role == "text")) return control.name;
        }
        return std::nullopt;
    };
    std::optional<QString> last;
    for (int tab = 0; tab < 3 && last != "Join"; ++tab) {
        app.key("Tab");
        ASSERT_TRUE(waitUntil([&] { return focused() && focused() != last; })) << "Tab moves the keyboard";
        last = focused();
    }
    ASSERT_EQ(last, "Join");
    EXPECT_TRUE(waitUntil([&] { return looks() != plain; })) << "and the button shows it";
    display.saveScreenshot(artifactPath("app/idle-join-ringed.png"));
}

// Asked for by its keys while Tab has put the keyboard on the gear beneath it, the join card takes the keyboard from
// it and gives it to no field: what is typed then goes into none, and the space reaches nothing beneath, where it
// would press the dimmed gear. Tab takes the keyboard to the card's field, which then takes what is typed.
TEST_F(IdleScreen, TheJoinCardOpenedByItsKeysGivesItsFieldTheKeyboardOnlyByTabAndNoKeyReachesTheScreenBeneath) {
    for (int tab = 0; tab < 3; ++tab) app.key("Tab");

    app.key("ctrl+shift+l");
    const Wanted field = Wanted("Invitation link").withRole("text");
    ASSERT_TRUE(app.waitFor(field));
    app.type("abc def");
    app.key("Tab");
    app.type("ghi");
    EXPECT_TRUE(waitUntil([&] { return app.control(field).text == "ghi"; })) << app.control(field).text.toStdString();
    display.saveScreenshot(artifactPath("app/join-card-tabbed.png"));
    EXPECT_FALSE(app.find(Wanted("General").withRole("push button").inWindow("Settings")));
}

} // namespace
} // namespace zv::test
