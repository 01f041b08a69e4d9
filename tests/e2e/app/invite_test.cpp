// The real program on the main road: an invite from the desktop, the hub, the relay and the stand-in studio.

#include "e2e/app/invited.h"
#include "engine/session/core/performer_status.h"
#include "runtime/user_defaults.h"
#include "services/room/room_secret.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>

namespace zv::test {
namespace {

using standin::Studio;
using standin::StudioService;
using Way = standin::StudioOptions::Way;

/// The main screen with contacts takes a link in the lead of their start view.
const Wanted kLeadLink = Wanted("Session link").withRole("text");

const Json kBye = {{"type", "bye"}};

standin::StudioOptions inARoom() {
    standin::StudioOptions options = quietStudio();
    options.way = Way::room;
    return options;
}

/// Holds the service's thread, so that it reads and answers nothing, until `thaw` or the end of the scope.
class Frozen {
public:
    explicit Frozen(standin::WebServer& server) {
        std::promise<void> holding;
        const std::future<void> held = holding.get_future();
        QMetaObject::invokeMethod(
            server.context(),
            [holding = std::make_shared<std::promise<void>>(std::move(holding)), thaw = thaw_.get_future().share()] {
                holding->set_value();
                thaw.wait();
            },
            Qt::QueuedConnection);
        held.wait();
    }
    ~Frozen() { thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

    void thaw() {
        if (!std::exchange(thawed_, true)) thaw_.set_value();
    }

private:
    std::promise<void> thaw_;
    bool thawed_ = false;
};

TEST_F(Invited, AHubInviteFromTheDesktopLeadsToTalkVideoAndASealedTakeThatSurvivesARelayMove) {
    if (!startService()) return;
    const std::filesystem::path script = home.path() / "probe.script";
    std::ofstream(script) << "# the probe plays this into the session\n1 hear ptt\n1 fly\n";
    launch({"--probe-script", script.string()});
    Studio studio(*service, quietStudio());
    openFromDesktop(studio.inviteLink());
    ASSERT_TRUE(app->waitForLog("links from the desktop: 1"));
    ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();
    EXPECT_TRUE(app->waitFor(Wanted::containing("Anna")));

    // Frames rise in the probe's lines as the take goes on.
    ASSERT_TRUE(
        probeSays([](const Json& line) { return line.value("linked", false) && line.contains("take_frames"); }));
    const std::uint64_t framesBefore = probeLines(probeLog).back()["take_frames"];
    EXPECT_TRUE(probeSays([&](const Json& line) { return line["take_frames"] > framesBefore; }));
    EXPECT_TRUE(probeSays([](const Json& line) { return line["hear"] == "hear_ptt"; }));
    EXPECT_TRUE(app->waitForLog("probe: unknown action"));

    EXPECT_TRUE(spinUntil([&] { return studio.peer().video.remoteBus()->lastFrame() != nullptr; }));
    EXPECT_TRUE(probeSays([](const Json& line) { return line["v_shown"] > 0 && line["rvideo"] == "live"; }));
    EXPECT_TRUE(probeSays([](const Json& line) { return line["talk"] == "good" && line["a_pushed"] > 0; }));
    app->saveScreenshot("invited");
    app->key("ctrl+shift+v");
    EXPECT_TRUE(display->waitForWindow("^Video$"));

    studio.startRecording();
    ASSERT_TRUE(probeSays([](const Json& line) { return line["rec"] > 0; }));
    studio.moveRelay();
    ASSERT_TRUE(spinUntil([&] { return studio.producer().performer().sessionsResumed == 1; }));
    EXPECT_TRUE(recordsExactly(studio));
    EXPECT_THAT(studio.relay().observed().frameTypes, testing::IsSubsetOf({32U, 33U}));
    studio.stopRecording();
    studio.confirmTake();

    app->click("Leave");
    EXPECT_TRUE(app->waitForLog("session: left — back to the main screen (R249)"));
    EXPECT_TRUE(app->waitFor(kLeadLink));
    EXPECT_TRUE(spinUntil([&] { return !studio.peer().talk.stats().peerPresent; }));
    // The own monitoring engine carried the session, and goes on without it.
    EXPECT_TRUE(probeSays([](const Json& line) { return !line.value("linked", true) && !line.value("engine", true); }));
    EXPECT_TRUE(app->process().running());

    const QString key = ZVRoomSecret::hex(studio.roomKey());
    EXPECT_FALSE(service->allItSaw().contains(key.toUtf8()));
    EXPECT_FALSE(app->log().contains(key));
}

TEST_F(Invited, ASecondInviteDuringATakeIsOfferedAndCanBeTakenOnlyOnceTheTakeIsSafe) {
    if (!startService()) return;
    launch();
    Studio first(*service, quietStudio());
    Studio second(*service, quietStudio());
    recordFromDesktop(first);
    if (HasFatalFailure()) return;

    openFromDesktop(second.inviteLink());
    ASSERT_TRUE(app->waitForLog("invite link arrived during a session — offered to switch (banner)"));
    const Wanted switchButton = Wanted("Switch").withRole("push button");
    ASSERT_TRUE(app->waitFor(switchButton));
    EXPECT_FALSE(app->control(switchButton).enabled);

    first.stopRecording();
    EXPECT_FALSE(app->control(switchButton).enabled) << "the take is still uploading";
    first.confirmTake();
    EXPECT_TRUE(spinUntil([&] { return app->control(switchButton).enabled; }));
    // The plate above the banner says for a few seconds that the producer has the take, and the banner moves up when
    // it goes: a click aimed while it is still there would land where the button was.
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("has take 1")));
    app->click(switchButton);
    EXPECT_TRUE(app->waitForLog("invite link: switching to the new invitation"));
    EXPECT_TRUE(recordsExactly(second));
    EXPECT_TRUE(spinUntil([&] { return !first.peer().talk.stats().peerPresent; }));
}

TEST_F(Invited, ARoomThatAdmitsDuringAHubTakeWaitsForItAndThenTheHubSessionIsLeftFirst) {
    if (!startService()) return;
    launch();
    Studio hub(*service, quietStudio());
    Studio room(*service, inARoom());
    recordFromDesktop(hub);
    if (HasFatalFailure()) return;

    // A room's link is the browser's to open; here it goes into the link field, which the menu offers at any time.
    app->key("ctrl+shift+l");
    joinThroughField(Wanted("Invitation link").withRole("text"), room.inviteLink());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app->waitForLog("guest: admitted during a take — will ask again after it"));
    EXPECT_TRUE(recordsExactly(hub)) << "the take goes on";
    EXPECT_EQ(hub.producer().performer().byes, 0);

    hub.stopRecording();
    hub.confirmTake();
    // The hub session gives the engine up with its goodbye, and the room's session takes it.
    EXPECT_TRUE(recordsExactly(room)) << app->log().toStdString();
    EXPECT_EQ(hub.producer().performer().byes, 1);
    EXPECT_TRUE(spinUntil([&] { return !hub.peer().talk.stats().peerPresent; }));
}

// A room's link that comes during a hub session waits in the invite bar, whose Switch asks for a name on a card over
// the session: the performer may rather stay, and gets out by Escape or Cancel, also from the wait; the session
// beneath hears none of the keys meanwhile.
TEST_F(Invited, ARoomLinkDuringAHubSessionOpensACardThatEscapeOrCancelClosesAndTheSessionGoesOn) {
    if (!startService()) return;
    launch();
    Studio hub(*service, quietStudio());
    standin::StudioOptions waits = inARoom();
    waits.admitsAtOnce = false;
    Studio room(*service, waits);
    openFromDesktop(hub.inviteLink());
    ASSERT_TRUE(recordsExactly(hub)) << app->log().toStdString();

    const Wanted nameField = Wanted("Your name").withRole("text");
    const auto openCard = [&] {
        openFromDesktop(room.inviteLink());
        const Wanted switchButton = Wanted("Switch").withRole("push button");
        ASSERT_TRUE(app->waitFor(switchButton));
        EXPECT_FALSE(app->find(nameField)) << "no card before the Switch";
        ASSERT_TRUE(spinUntil([&] { return app->control(switchButton).enabled; }));
        ASSERT_TRUE(app->waitUntilGone(Wanted::containing("has take")));
        app->click(switchButton);
        ASSERT_TRUE(app->waitFor(nameField));
    };
    openCard();
    if (HasFatalFailure()) return;
    app->saveScreenshot("room-link-in-hub-session");
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(nameField));

    openCard();
    if (HasFatalFailure()) return;
    app->click(Wanted("Cancel").withRole("push button"));
    ASSERT_TRUE(app->waitUntilGone(nameField));

    // The wait for the room has no field: a key that the session beneath would take, the microphone's, changes
    // nothing there.
    openCard();
    if (HasFatalFailure()) return;
    giveName();
    ASSERT_TRUE(app->waitFor(Wanted::containing("Waiting to be let in")));
    ASSERT_TRUE(spinUntil([&] { return room.waitingGuests() == QStringList{"Maria"}; }));
    const std::size_t before = probeLines(probeLog).size();
    const bool mic = probeLines(probeLog).back().value("mic", false);
    app->key("a");
    app->key("Escape");
    ASSERT_TRUE(app->waitUntilGone(Wanted::containing("Waiting to be let in")));
    EXPECT_TRUE(spinUntil([&] { return room.waitingGuests().isEmpty(); })) << "the room heard the goodbye";
    ASSERT_TRUE(spinUntil([&] { return probeLines(probeLog).size() > before + 2; }));
    const std::vector<Json> lines = probeLines(probeLog);
    for (std::size_t index = before; index < lines.size(); ++index) {
        EXPECT_EQ(lines[index].value("mic", false), mic) << "line " << index;
    }
    EXPECT_TRUE(recordsExactly(hub)) << "the session goes on";
    EXPECT_EQ(hub.producer().performer().byes, 0);
}

// While the performer waits to be let into a room, a session's invitation starts nothing beside the wait: the card
// says why it was not opened, the later start that brought it says so too, and after the wait it opens.
TEST_F(Invited, AHubInviteWhileWaitingToBeLetIntoARoomIsNotOpenedAndTheWaitGoesOn) {
    if (!startService()) return;
    launch();
    standin::StudioOptions waits = inARoom();
    waits.admitsAtOnce = false;
    Studio room(*service, waits);
    Studio hub(*service, quietStudio());
    joinThroughField(kLeadLink, room.inviteLink());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(spinUntil([&] { return room.waitingGuests() == QStringList{"Maria"}; })) << app->log().toStdString();

    const CommandResult handed =
        runCommand({RunningApplication::builtProgram(), hub.inviteLink().toStdString()}, environment());
    EXPECT_EQ(handed.status, 1) << handed.errors;
    EXPECT_THAT(handed.errors, testing::HasSubstr("it waits to be let into a room; to go there instead, cancel the "
                                                  "wait and open the link again"));
    EXPECT_TRUE(app->waitFor(Wanted::containing("Another invitation came, and wasn’t opened.")));
    EXPECT_TRUE(app->waitForLog("invite link: the performer waits to be let into a room — not opened"));
    app->saveScreenshot("hub-invite-while-waiting");
    EXPECT_EQ(hub.producer().performer().session, 0U) << "no session beside the wait";
    EXPECT_EQ(room.waitingGuests(), QStringList{"Maria"});

    app->click(Wanted("Cancel").withRole("push button"));
    ASSERT_TRUE(app->waitUntilGone(Wanted::containing("Waiting to be let in")));
    openFromDesktop(hub.inviteLink());
    EXPECT_TRUE(recordsExactly(hub)) << app->log().toStdString();
}

TEST_F(Invited, AfterAKillAPlainRestartResumesTheSessionAndTheProducerGetsEveryFrameThatReachedTheDisk) {
    if (!startService()) return;
    launch();
    // A producer that hears nothing live has the take only from what the restarted application resends.
    standin::StudioOptions deaf = quietStudio();
    deaf.switches.hearsTake = false;
    Studio studio(*service, deaf);
    openFromDesktop(studio.inviteLink());
    ASSERT_TRUE(spinUntil([&] {
        const auto& stat = studio.producer().performer().stat;
        return stat && std::min(stat->values[performer_stat::takeFrames],
                                stat->values[performer_stat::segmentFrames]) >= kSecond;
    }));
    const std::uint64_t crashed = studio.producer().performer().session;

    app->process().signal(SIGKILL);
    ASSERT_TRUE(app->waitForExit());
    app.reset();
    launch();
    ASSERT_TRUE(app->waitForLog("invite link: resuming the session after restart (saved link)"));
    ASSERT_TRUE(spinUntil([&] { return studio.producer().performer().session != crashed; }));
    standin::TakeAssembly take;
    ASSERT_TRUE(
        spinUntil([&] { return take = studio.producer().take(crashed), take.frames() >= kSecond && take.isWhole(); }));
    EXPECT_EQ(take.samples, standin::render(standin::testSignal, take.t0, take.frames()));
}

// A WELCOME has the engine forget that the studio records, as after a kill the restarted window knows nothing of it:
// the studio that welcomes the performer back during a take says so again, and the window shows the take's plate and
// its red border as before.
TEST_F(Invited, AfterAKillMidTakeTheRestartedWindowShowsTheTakeThatStillRecords) {
    if (!startService()) return;
    launch();
    Studio studio(*service, quietStudio());
    recordFromDesktop(studio);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app->waitFor("Recording · take 1"));
    const auto redAtTheStagesEdge = [&] {
        const QRect window = app->control("ZOLVANE").frame;
        const auto [red, green, blue] = app->colorAt({window.left() + 13, window.center().y()});
        return red > 180 && green < 110 && blue < 110;
    };
    EXPECT_TRUE(waitUntil(redAtTheStagesEdge));
    const int welcomes = studio.producer().performer().sessionsOpened + studio.producer().performer().sessionsResumed;

    app->process().signal(SIGKILL);
    ASSERT_TRUE(app->waitForExit());
    app.reset();
    std::filesystem::remove(probeLog);
    launch();
    ASSERT_TRUE(app->waitForLog("invite link: resuming the session after restart (saved link)"));
    ASSERT_TRUE(spinUntil([&] {
        const standin::PerformerView performer = studio.producer().performer();
        return performer.sessionsOpened + performer.sessionsResumed > welcomes;
    }));
    EXPECT_TRUE(probeSays([](const Json& line) { return line.value("linked", false) && line["rec"] == 1; }));
    EXPECT_TRUE(app->waitFor("Recording · take 1"));
    EXPECT_TRUE(waitUntil(redAtTheStagesEdge));
    app->saveScreenshot("take-after-a-restart");

    // What is said once the take stops holds too: the plate goes.
    studio.stopRecording();
    EXPECT_TRUE(app->waitUntilGone("Recording · take 1"));
    EXPECT_TRUE(probeSays([](const Json& line) { return line["rec"] == 0; }));
}

TEST_F(Invited, ARoomLinkLeadsThroughNameWaitingAndAdmissionAndTheProducersEndReturnsToTheIdleScreen) {
    if (!startService()) return;
    launch();
    standin::StudioOptions options = quietStudio();
    options.way = Way::room;
    options.admitsAtOnce = false;
    Studio studio(*service, options);

    joinThroughField(kLeadLink, studio.inviteLink());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(spinUntil([&] { return studio.waitingGuests() == QStringList{"Maria"}; })) << app->log().toStdString();
    EXPECT_TRUE(app->waitFor(Wanted::containing("Waiting to be let in")));

    // Nothing that arrives meanwhile disturbs the wait, and the card says why it was not taken.
    openFromDesktop("zolvane://nowhere", 1);
    ASSERT_TRUE(app->waitForLog("invite link: not valid"));
    EXPECT_TRUE(app->waitFor(Wanted::containing("That doesn’t look like an invitation link.")));
    EXPECT_TRUE(app->find(Wanted::containing("Waiting to be let in")));
    app->saveScreenshot("refused-while-waiting");

    studio.admit();
    ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("Waiting to be let in")));
    app->saveScreenshot("room");

    studio.end();
    EXPECT_TRUE(app->waitForLog("session: ended by the room — back to the main screen (R233)"));
    EXPECT_TRUE(app->waitFor(kLeadLink));
    EXPECT_FALSE(service->allItSaw().contains(ZVRoomSecret::hex(studio.roomKey()).toUtf8()));

    // The session's keys, still listening after it, leave the link field its letters.
    app->click(kLeadLink);
    app->type("quiet keys save 1");
    EXPECT_TRUE(waitUntil([&] { return app->control(kLeadLink).text == "quiet keys save 1"; }))
        << app->control(kLeadLink).text.toStdString();
}

TEST_F(Invited, ASignedOutPerformerTypesALinkIntoTheJoinScreenAtOnceAndJoins) {
    if (!startService()) return;
    // Without contacts, a performer who is signed out sees the join screen.
    launch({"--no-rooms-live"});
    Studio studio(*service, quietStudio());
    ASSERT_TRUE(app->waitFor(Wanted("Invitation link").withRole("text")));
    app->saveScreenshot("join-screen");

    // The field has the keyboard: no click comes first.
    app->type("plain words");
    app->key("Return");
    EXPECT_TRUE(app->waitFor(Wanted::containing("doesn’t look like an invitation link")));
    app->key("ctrl+a");
    app->type(studio.inviteLink().toStdString());
    app->key("Return");
    EXPECT_TRUE(recordsExactly(studio)) << app->log().toStdString();
}

TEST_F(Invited, QuittingDuringARoomSessionWaitsUntilTheRoomHasTheGoodbye) {
    if (!startService()) return;
    Studio studio(*service, inARoom());
    joinByArgument(studio);
    ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();

    app->process().signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(), 0);
    EXPECT_TRUE(app->log().contains("quit: leaving the call (bye), waiting up to 1.0 s"));
    EXPECT_TRUE(app->log().contains("quit: the room has the goodbye")) << app->log().toStdString();
    EXPECT_EQ(std::ranges::count(service->rooms.received(), kBye), 1);
}

TEST_F(Invited, QuittingWhileTheRoomSaysNothingWaitsASecondAtMostAndTheGoodbyeStillArrives) {
    if (!startService()) return;
    Studio studio(*service, inARoom());
    joinByArgument(studio);
    ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();

    Frozen frozen(service->server);
    const auto asked = std::chrono::steady_clock::now();
    app->process().signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(), 0);
    // The bound and the rest of the quit; a room that never answers would otherwise hold it for the socket's linger.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4));
    EXPECT_TRUE(app->log().contains("quit: leaving the call (bye), waiting up to 1.0 s"));
    EXPECT_TRUE(app->log().contains("quit: no word from the room within 1.0 s, quitting")) << app->log().toStdString();
    frozen.thaw();
    EXPECT_TRUE(spinUntil([&] { return std::ranges::count(service->rooms.received(), kBye) == 1; }));
}

} // namespace
} // namespace zv::test
