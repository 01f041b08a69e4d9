// The real program calling a contact: the stand-in studio becomes a contact in a link session, is called from the
// start view by pointer and by keyboard, and the call becomes a session; quitting during a call tells the studio, and
// a network lost during a ring ends the ring.

#include "e2e/app/account_menu.h"
#include "e2e/app/invited.h"
#include "os/folders.h"
#include "runtime/user_defaults.h"
#include "services/room/room_secret.h"
#include "support/notifications/status_notifier_host.h"
#include "support/qt/spin.h"
#include "support/takes/recorded_takes.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zv::test {
namespace {

using standin::Studio;
using Way = standin::StudioOptions::Way;

const QString kEmail = "maria@example.test";
const QString kPassword = "a long enough password";
const Wanted kLeadLink = Wanted("Session link").withRole("text");
const Wanted kAnnasRow = Wanted::containing("Anna, ").withRole("panel");
const Wanted kCallAnna = Wanted("Call Anna").withRole("push button");

bool sent(const std::vector<Json>& messages, const std::string& type) {
    return std::ranges::any_of(messages, [&](const Json& message) { return message.value("type", "") == type; });
}

/// A signed-in performer and a studio that becomes a contact through a session in its room.
class Calls : public Invited {
protected:
    /// `withTray` gives the desktop a tray.
    [[nodiscard]] bool start(bool withTray = false) {
        if (!startService()) return false;
        if (withTray) tray.emplace(bus->address());
        // The setup assistant would otherwise open over the idle screen and take the keyboard.
        UserDefaults("com.vantrell.zolvane.performer").set("artist.setup", "skipped");
        standin::StudioOptions options = quietStudio();
        options.way = Way::room;
        options.contacts = true;
        studio.emplace(*service, options);
        performer = service->accounts.addAccount(kEmail, kPassword, "Maria");
        launch();
        EXPECT_TRUE(signInFromTheAccountTab(*app, kEmail, kPassword));
        EXPECT_TRUE(spinUntil([&] { return service->contacts.socketsOf(performer) == 1; })) << "presence is online";
        return !HasFailure();
    }

    /// Joins the studio's room by its link, and leaves once both sides hold each other's card.
    void shareLinkSession() {
        ASSERT_TRUE(app->waitFor(kLeadLink));
        app->click(kLeadLink);
        app->type(studio->inviteLink().toStdString());
        app->key("Return");
        ASSERT_TRUE(spinUntil([&] { return studio->contacts().sealer().canCall(performer); }))
            << app->log().toStdString();
        studio->end();
        ASSERT_TRUE(app->waitFor(kAnnasRow));
    }

    /// A row shows its call button while the pointer is over it.
    void callAnna() {
        app->moveTo(app->control(kAnnasRow).frame.center());
        app->click(kCallAnna);
    }

    /// The name of the control that has the keyboard, or empty.
    [[nodiscard]] QString focused() const {
        for (const Control& control : app->controls()) {
            if (control.focused && control.role != "menu item") return control.name;
        }
        return {};
    }

    /// Presses Tab until the control of that name has the keyboard, a few times at most. Each press is waited for
    /// until the keyboard has moved, to a control with no name too: a slowed program that moved it only after a fixed
    /// wait was pressed on past the control, round and round its ring.
    [[nodiscard]] bool tabUntil(const QString& name) {
        for (int press = 0; press < 12; ++press) {
            const QString before = focused();
            if (before == name) return true;
            app->key("Tab");
            if (!spinUntil([&] { return focused() != before; })) return false;
        }
        return focused() == name;
    }

    [[nodiscard]] std::vector<Json> performerSent() { return service->contacts.receivedFrom(performer); }

    std::optional<StatusNotifierHost> tray;
    std::optional<Studio> studio;
    QString performer;
};

TEST_F(Calls, ACallFromTheStartViewRingsIsAcceptedAndBecomesASessionWhoseTakeReachesTheStudio) {
    if (!start()) return;
    shareLinkSession();
    const std::uint64_t linkSession = studio->producer().performer().session;
    callAnna();
    EXPECT_TRUE(app->waitFor(Wanted::containing("Calling")));
    studio->acceptCall();
    ASSERT_TRUE(spinUntil([&] { return studio->producer().performer().session != linkSession; }));
    ASSERT_TRUE(recordsExactly(*studio)) << app->log().toStdString();
    EXPECT_EQ(studio->performerName(), "Maria");
    app->saveScreenshot("call-session");
    EXPECT_TRUE(app->log().contains("tray: this desktop has none")) << "and it goes on without";
    EXPECT_FALSE(service->allItSaw().contains(ZVRoomSecret::hex(studio->roomKey()).toUtf8()));

    // Quitting in the call's session hangs up and says goodbye to the room.
    app->process().signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(), 0);
    EXPECT_TRUE(sent(performerSent(), "hangup"));
    EXPECT_TRUE(spinUntil([&] { return !studio->contacts().activeCallID(); }));
    EXPECT_TRUE(app->log().contains("quit: the room has the goodbye"));
    const Json bye = {{"type", "bye"}};
    EXPECT_EQ(std::ranges::count(service->rooms.received(), bye), 1);
}

// The display goes away in the call's session, as at a logout or when the desktop crashes, and Qt ends the program
// from inside its event loop, which then runs nothing more. It hangs up and says goodbye to the room all the same,
// as a quit does, and the studio holds the whole take, equal to the blackbox's tag by tag and bit for bit.
TEST_F(Calls, WhenTheDisplayGoesInACallsSessionItHangsUpAndSaysGoodbyeToTheRoom) {
    // As where the display goes in a direct session: a leak check at an exit from inside the loop would list what a
    // program that is going still holds.
    const char* sanitizers = std::getenv("ASAN_OPTIONS");
    moreEnvironment["ASAN_OPTIONS"] =
        (sanitizers && *sanitizers ? std::string(sanitizers) + ":" : "") + "detect_leaks=0";
    if (!start()) return;
    shareLinkSession();
    const std::uint64_t linkSession = studio->producer().performer().session;
    callAnna();
    studio->acceptCall();
    ASSERT_TRUE(spinUntil([&] { return studio->producer().performer().session != linkSession; }));
    const std::uint64_t callSession = studio->producer().performer().session;
    ASSERT_TRUE(recordsExactly(*studio)) << app->log().toStdString();

    display->end();
    // Qt's own status for a display that broke: the program ended by no crash.
    EXPECT_EQ(app->waitForExit(), 1);
    EXPECT_TRUE(sent(performerSent(), "hangup"));
    EXPECT_TRUE(spinUntil([&] { return !studio->contacts().activeCallID(); }));
    EXPECT_TRUE(app->log().contains("quit: every service has the goodbye")) << app->log().toStdString();
    const Json bye = {{"type", "bye"}};
    EXPECT_EQ(std::ranges::count(service->rooms.received(), bye), 1);
    const std::filesystem::path recordings = os::folder(os::Folder::data) / "Vantrell Doveda/blackbox";
    // Waited for on the event loop, which the studio's talk needs.
    const std::uint64_t recorded = recordedEnd(callSession, {recordings});
    EXPECT_TRUE(spinUntil([&] {
        const standin::Producer::TakeProgress take = studio->producer().takeProgress(callSession);
        return take.whole && take.t0 + take.frames >= recorded;
    }));
    EXPECT_TRUE(producerHoldsTheRecordedTake(studio->producer().take(callSession), {recordings}));
}

TEST_F(Calls, QuittingWhileACallRingsCancelsItAndTheContactStaysCallableAfterARestart) {
    if (!start()) return;
    shareLinkSession();
    callAnna();
    ASSERT_TRUE(spinUntil([&] { return !studio->contacts().incoming().empty(); }));
    // The service's answer names the call, which a cancel needs.
    ASSERT_TRUE(app->waitForLog("presence: <- ringing"));

    app->process().signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(), 0);
    EXPECT_TRUE(sent(performerSent(), "cancel"));
    EXPECT_TRUE(spinUntil([&] { return studio->contacts().incoming().empty(); })) << "the studio stops ringing";

    launch();
    ASSERT_TRUE(app->waitFor(kAnnasRow)) << "still signed in, and the card still pinned";
    callAnna();
    studio->acceptCall();
    EXPECT_TRUE(recordsExactly(*studio)) << app->log().toStdString();
}

TEST_F(Calls, TheTrayMenuListsTheRecentContactAndItsEntryCallsIt) {
    if (!start(true)) return;
    ASSERT_TRUE(spinUntil([&] { return tray->registeredItems().size() == 1; }));
    const QString item = tray->registeredItems().front();
    EXPECT_EQ(tray->menuOf(item).value_or(std::vector{StatusNotifierHost::Entry{}}).size(), 0u)
        << "no recents yet, and no entry of its own";

    // A click on the icon brings the window back.
    display->xdotool({"windowminimize", "--sync", app->windowID()});
    ASSERT_FALSE(display->findWindow("^ZOLVANE$"));
    tray->activate(item);
    EXPECT_TRUE(display->waitForWindow("^ZOLVANE$"));
    shareLinkSession();

    std::vector<StatusNotifierHost::Entry> menu;
    ASSERT_TRUE(spinUntil([&] {
        menu = tray->menuOf(item).value_or(std::vector<StatusNotifierHost::Entry>{});
        return menu.size() == 3 && menu[1].enabled;
    })) << "Anna is online";
    EXPECT_EQ(menu[0].label, "Recents");
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[1].label, "Anna");
    EXPECT_TRUE(menu[1].hasIcon);
    EXPECT_TRUE(menu[2].separator);

    tray->click(item, menu[1].id);
    EXPECT_TRUE(spinUntil([&] { return !studio->contacts().incoming().empty(); }));
    EXPECT_TRUE(app->waitFor(Wanted::containing("Calling")));
}

TEST_F(Calls, TheCallSheetHoldsTheKeyboardUntilItGoesAndThenGivesItBackToTheRow) {
    if (!start()) return;
    shareLinkSession();
    ASSERT_TRUE(tabUntil("Call Anna")) << "the row brings its call button in";
    app->key("space");
    ASSERT_TRUE(spinUntil([&] { return !studio->contacts().incoming().empty(); }));
    ASSERT_TRUE(app->waitFor(Wanted::containing("Calling")));
    EXPECT_TRUE(spinUntil([&] { return focused() == "Cancel call"; })) << focused().toStdString();
    app->saveScreenshot("call-sheet-has-the-keyboard");

    // The sheet dims the page and takes its clicks: Tab goes round the sheet and the header, never behind.
    QStringList visited;
    for (int press = 0; press < 6; ++press) {
        app->key("Tab");
        ASSERT_TRUE(spinUntil([&] { return !focused().isEmpty() && focused() != visited.value(press - 1); }));
        visited << focused();
    }
    for (const QString& name : visited) {
        EXPECT_THAT(name.toStdString(), testing::AnyOf("Cancel call", "Account", "Settings"))
            << visited.join(", ").toStdString();
    }
    app->type("x");
    ASSERT_TRUE(tabUntil("Cancel call"));
    app->key("space");
    EXPECT_TRUE(spinUntil([&] { return studio->contacts().incoming().empty(); })) << "the studio stops ringing";
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("Calling")));
    EXPECT_TRUE(spinUntil([&] { return focused().startsWith("Anna") || focused() == "Call Anna"; }))
        << focused().toStdString();
    EXPECT_EQ(app->control(kLeadLink).text, "") << "nothing typed reached the field behind the sheet";
    app->saveScreenshot("call-sheet-gave-the-keyboard-back");
}

// Nobody answers for the ring's minute: the caller's sheet says so, and from it the keyboard calls again and the
// pointer cancels the new ring.
TEST_F(Calls, ACallThatNobodyAnswersForAMinuteSaysNoAnswerAndTheKeyboardCallsAgainFromTheSheet) {
    if (!start()) return;
    shareLinkSession();
    callAnna();
    ASSERT_TRUE(spinUntil([&] { return !studio->contacts().incoming().empty(); }));
    ASSERT_TRUE(app->waitFor(Wanted::containing("Calling")));
    ASSERT_TRUE(
        spinUntil([&] { return app->find(Wanted::containing("No answer")).has_value(); }, std::chrono::seconds(75)))
        << app->log().toStdString();
    EXPECT_FALSE(app->find(Wanted::containing("Calling")));
    EXPECT_TRUE(studio->contacts().incoming().empty()) << "the studio's ring ended before";
    EXPECT_TRUE(app->find(Wanted("Call Again").withRole("push button")));
    EXPECT_TRUE(app->find(Wanted("Close").withRole("push button")));
    app->saveScreenshot("call-no-answer");

    ASSERT_TRUE(tabUntil("Call Again"));
    app->key("space");
    ASSERT_TRUE(spinUntil([&] { return !studio->contacts().incoming().empty(); })) << "it rings again";
    EXPECT_TRUE(app->waitFor(Wanted::containing("Calling")));
    EXPECT_TRUE(spinUntil([&] { return focused() == "Cancel call"; })) << focused().toStdString();
    app->saveScreenshot("call-called-again");
    app->click(Wanted("Cancel call").withRole("push button"));
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("Calling")));
    EXPECT_TRUE(spinUntil([&] { return studio->contacts().incoming().empty(); })) << "the studio stops ringing";
}

TEST_F(Calls, ALostNetworkStopsTheRingAndEndsTheCallThatRangAndTheContactsComeBackWithIt) {
    if (!start()) return;
    shareLinkSession();
    studio->call(performer);
    ASSERT_TRUE(app->waitFor(Wanted::containing("is calling")));
    service->contacts.cut(performer);
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("is calling"))) << "the ring stops with the network";
    ASSERT_TRUE(spinUntil([&] { return service->contacts.socketsOf(performer) == 1; })) << "presence returns";
    studio->contacts().cancelCall();

    app->moveTo(app->control(kAnnasRow).frame.center());
    app->click(kCallAnna);
    ASSERT_TRUE(spinUntil([&] { return !studio->contacts().incoming().empty(); }));
    ASSERT_TRUE(app->waitFor(Wanted::containing("Calling")));
    service->contacts.cut(performer);
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("Calling"))) << "a call that rang is over once presence drops";
    ASSERT_TRUE(spinUntil([&] { return service->contacts.socketsOf(performer) == 1; }));
    EXPECT_TRUE(app->waitFor(Wanted("Anna, Online").withRole("panel"))) << "and Anna is there to call again";
    app->saveScreenshot("calls-after-the-network-came-back");
}

} // namespace
} // namespace zv::test
