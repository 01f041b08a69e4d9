#include "session/invite/artist_idle.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using Screen = GuestJoin::Screen;
using Check = ArtistIdle::Check;
using test::drain;
using testing::ElementsAre;

const QString kKey = '#' + QString(64, 'a');
const QString kKeylessRoomLink = "https://eu1.zolvane.invalid/j/abcdefgh";
const QString kRoomLink = kKeylessRoomLink + kKey;
const QString kKeylessHubLink = "https://hub.zolvane.invalid/j/abcdefgh";
const QString kHubInvite = "zolvane://join?invite=abcdefgh&server=hub.zolvane.invalid" + kKey;

struct ScriptedRoom : ArtistRoomBackend {
    Task<> join(ZVRoomInvite, QString name) override {
        calls << "join " + name;
        const Promise<> pending = answer = Promise<>();
        co_await pending;
    }
    void bye() override { calls << "bye"; }
    void setOnEvent(RoomEventHandler handler) override { tell = std::move(handler); }
    Task<> notifyUpdating(ZVRoomInvite, QString name) override {
        calls << "updating " + name;
        co_return;
    }

    QStringList calls;
    Promise<> answer;
    RoomEventHandler tell;
};

struct Guest : testing::Test {
    Guest() {
        guest.lastName = [] { return "Maria"; };
        guest.onClosed = [this] { room->calls << "closed"; };
        guest.onHostGone = [this] { room->calls << "host gone"; };
        guest.onHubLink = [this](const QString& url) { opened << url; };
    }
    void knock() {
        guest.cancel();
        room->calls.clear();
        guest.arrived(kRoomLink);
        guest.join();
        drain();
    }
    void enter() {
        knock();
        room->tell(RoomEvent::Admitted{});
        room->answer.resolve();
        drain();
    }
    void refuse(const ZVRoomError& error) {
        room->answer.reject(error);
        drain();
    }

    test::ManualClock clock;
    const std::shared_ptr<ScriptedRoom> room = std::make_shared<ScriptedRoom>();
    GuestJoin guest{room, [](const QString&) {}, clock};
    QStringList opened;
    QString clipboard;
    ArtistIdle idle{guest, [this] { return clipboard; }, [this](const QString& url) { opened << url; }};
};

TEST_F(Guest, AsksForANameUnlessTheAccountHasOne) {
    QStringList saved;
    guest.saveLastName = [&](const QString& name) { saved << name; };
    guest.arrived(kRoomLink);
    EXPECT_EQ(guest.name(), "Maria");
    guest.name = "  ";
    guest.join();
    EXPECT_EQ(guest.screen(), Screen::name);
    guest.name = "Masha";
    guest.join();
    guest.join();
    drain();
    room->answer.resolve();
    drain();
    EXPECT_EQ(guest.screen(), Screen::waiting);

    guest.cancel();
    guest.accountName = [] { return " M. K. "; };
    guest.arrived(kRoomLink);
    drain();
    EXPECT_THAT(room->calls, ElementsAre("join Masha", "bye", "join M. K."));
    EXPECT_THAT(saved, ElementsAre("Masha"));
}

TEST_F(Guest, NothingThatArrivesDisturbsAJoin) {
    knock();
    for (const Screen expected : {Screen::joining, Screen::admitted}) {
        for (const QString& text : {QString("nonsense"), kKeylessRoomLink, kRoomLink}) guest.arrived(text);
        guest.showLinkField();
        EXPECT_EQ(guest.screen(), expected);
        room->tell(RoomEvent::Admitted{});
    }
    room->answer.resolve();
    drain();
    EXPECT_EQ(guest.screen(), Screen::admitted);
    EXPECT_TRUE(guest.inToast());
    clock.advance(2);
    EXPECT_FALSE(guest.inToast());

    guest.cancel();
    EXPECT_THAT(room->calls, ElementsAre("join Maria", "bye", "closed"));
}

TEST_F(Guest, SaysWhyALinkThatCameWhileItWaitsWasNotTakenAndWaitsOn) {
    using enum GuestJoin::WaitRefusal;
    knock();
    room->answer.resolve();
    drain();
    ASSERT_EQ(guest.screen(), Screen::waiting);
    EXPECT_EQ(guest.refusedWhileWaiting(), std::nullopt);
    guest.arrived("nonsense");
    EXPECT_EQ(guest.refusedWhileWaiting(), notALink);
    guest.refuseForeign("https://elsewhere.test/j/abcdefgh" + kKey);
    EXPECT_EQ(guest.refusedWhileWaiting(), foreign);
    guest.arrived(kKeylessRoomLink);
    EXPECT_EQ(guest.refusedWhileWaiting(), cutShort);
    guest.needFullLink();
    EXPECT_EQ(guest.refusedWhileWaiting(), cutShort);
    // The room that is waited for, once more, is no news; another one, or a session's invitation, is.
    guest.arrived(kRoomLink);
    EXPECT_EQ(guest.refusedWhileWaiting(), cutShort);
    const QString otherRoom = "https://eu1.zolvane.invalid/j/otherroom" + kKey;
    EXPECT_TRUE(guest.waitKeepsOut(*ZVRoomInvite::parse(otherRoom, guest.allowedHosts())));
    EXPECT_FALSE(guest.waitKeepsOut(*ZVRoomInvite::parse(kRoomLink, guest.allowedHosts())));
    EXPECT_TRUE(guest.keepWaiting());
    EXPECT_EQ(guest.refusedWhileWaiting(), elsewhere);
    guest.arrived("nonsense");
    guest.arrived(otherRoom);
    EXPECT_EQ(guest.refusedWhileWaiting(), elsewhere);
    EXPECT_EQ(guest.screen(), Screen::waiting);
    EXPECT_THAT(room->calls, ElementsAre("join Maria")) << "the wait goes on";

    knock();
    EXPECT_EQ(guest.refusedWhileWaiting(), std::nullopt) << "a new join forgets it";
    guest.cancel();
    guest.arrived("nonsense");
    EXPECT_EQ(guest.refusedWhileWaiting(), std::nullopt) << "not waiting: the card says it itself";
    guest.close();
    EXPECT_FALSE(guest.keepWaiting());
    EXPECT_EQ(guest.refusedWhileWaiting(), std::nullopt);
}

TEST_F(Guest, ShowsWhyAJoinFailedUnlessItWasGivenUp) {
    using Kind = ZVRoomError::Kind;
    const std::tuple<ZVRoomError, Screen, std::optional<GuestJoin::JoinError>> cases[] = {
        {ZVRoomError::updateRequired(ZVRoomApp::artist), Screen::needsUpdate, {}},
        {ZVRoomError::updateRequired(ZVRoomApp::studio), Screen::studioOld, {}},
        {Kind::unavailable, Screen::inactive, {}},
        {Kind::waitingFull, Screen::name, GuestJoin::JoinError::busy},
        {ZVRoomError::server(500), Screen::name, GuestJoin::JoinError::offline},
    };
    for (const auto& [error, screen, joinError] : cases) {
        knock();
        refuse(error);
        EXPECT_EQ(guest.screen(), screen) << error.what();
        EXPECT_EQ(guest.joinError(), joinError) << error.what();
    }
    knock();
    guest.close();
    refuse(Kind::unavailable);
    EXPECT_EQ(guest.screen(), Screen::none);
}

TEST_F(Guest, FollowsTheRoomWhileWaiting) {
    const std::pair<ZVRoomEvent, Screen> cases[] = {
        {RoomEvent::Declined{ZVRoomEndReason::declined}, Screen::notAdmitted},
        {RoomEvent::Declined{ZVRoomEndReason::expired}, Screen::inactive},
        {RoomEvent::Ended{ZVRoomEndReason::roomEnded}, Screen::inactive},
        {RoomEvent::Lost{}, Screen::joining},
    };
    for (const auto& [event, screen] : cases) {
        knock();
        room->tell(event);
        EXPECT_EQ(guest.screen(), screen) << event.index();
    }
}

TEST_F(Guest, EndsAnAdmittedSessionOnceUnlessItIsHeld) {
    const std::tuple<ZVRoomEvent, Screen, QString> cases[] = {
        {RoomEvent::Ended{ZVRoomEndReason::roomEnded}, Screen::none, "closed"},
        {RoomEvent::Ended{ZVRoomEndReason::hostGone}, Screen::ended, "closed"},
        {RoomEvent::Lost{}, Screen::ended, "closed"},
        {RoomEvent::PeerLeft{"p", ZVRoomRole::host, false}, Screen::admitted, "host gone"},
    };
    for (const auto& [event, screen, call] : cases) {
        enter();
        guest.holdOnRoomEnd = [] { return true; };
        room->tell(event);
        guest.holdOnRoomEnd = nullptr;
        room->tell(RoomEvent::PeerLeft{"p", ZVRoomRole::host, true});
        room->tell(event);
        EXPECT_EQ(guest.screen(), screen) << event.index();
        EXPECT_EQ(guest.endedByProducer(), screen == Screen::none);
        EXPECT_THAT(room->calls, ElementsAre("join Maria", call));
    }
}

TEST_F(Guest, AJoinPutOffForATakeCanStillBeCancelled) {
    Observable<bool> mayEnter;
    guest.mayEnter = [&] { return mayEnter(); };
    enter();
    EXPECT_EQ(guest.screen(), Screen::waiting);
    guest.cancel();
    mayEnter = true;
    drain();
    EXPECT_THAT(room->calls, ElementsAre("join Maria", "bye", "bye"));
}

TEST_F(Guest, UpdatesAndThenJoinsWithItsTicket) {
    std::vector<UpdateJoinTicket> tickets;
    guest.onUpdateAndJoin = [&](const UpdateJoinTicket& ticket) { tickets.push_back(ticket); };
    knock();
    refuse(ZVRoomError::updateRequired(ZVRoomApp::artist));
    guest.updateAndJoin();
    guest.updateAndJoin();
    ASSERT_EQ(tickets.size(), 1U);
    guest.updateProgress(GuestJoin::UpdateState::failed);
    guest.updateAndJoin();
    EXPECT_EQ(tickets.size(), 2U);

    guest.resumeAfterUpdate(tickets[0]); // not over an open card
    guest.close();
    guest.name = "Someone else";
    guest.resumeAfterUpdate(tickets[0]);
    drain();
    EXPECT_THAT(room->calls, ElementsAre("join Maria", "updating Maria", "updating Maria", "join Maria"));
    EXPECT_EQ(guest.roomSecret(), QByteArray(32, '\xaa'));
}

TEST_F(Guest, SortsTheLinksTypedIntoItsCard) {
    const struct {
        QString text;
        Screen screen;
        bool needsKey, invalid, foreign;
    } cases[] = {
        {kRoomLink, Screen::name, false, false, false},
        {kKeylessRoomLink, Screen::link, true, false, false},
        {kKeylessHubLink + kKey, Screen::none, false, false, false},
        {kKeylessHubLink, Screen::link, true, false, false},
        {"https://other.test/j/abcdefgh" + kKey, Screen::link, false, true, true},
        {"words", Screen::link, false, true, false},
    };
    for (const auto& typed : cases) {
        guest.showLinkField();
        guest.linkText = typed.text;
        guest.submitLink();
        EXPECT_EQ(std::tuple(guest.screen(), guest.linkNeedsKey(), guest.linkInvalid(), guest.linkForeign()),
                  std::tuple(typed.screen, typed.needsKey, typed.invalid, typed.foreign))
            << typed.text.toStdString();
    }
    EXPECT_THAT(opened, ElementsAre(kHubInvite));

    // The service's domain comes first, as on every other road: a room host outside it is refused even when listed.
    guest.hostsOverride = QStringList{"eu1.zolvane.invalid", "rooms.elsewhere.test"};
    guest.showLinkField();
    guest.linkText = "https://rooms.elsewhere.test/j/abcdefgh" + kKey;
    guest.submitLink();
    EXPECT_EQ(guest.screen(), Screen::link);
    EXPECT_TRUE(guest.linkForeign());
    EXPECT_EQ(guest.roomHost(), std::nullopt);
}

TEST_F(Guest, TheIdleFieldOpensWithACopiedLinkAndJudgesIt) {
    const std::tuple<QString, bool, Check> cases[] = {
        {" " + kKeylessHubLink + "\n", true, {Check::ok, "hub.zolvane.invalid"}},
        {"zolvane://join?invite=abcdefgh", true, Check::ok},
        {"zolvane://join?invite=abcdefgh&server=other.test" + kKey, true, Check::foreign},
        {"https://127.0.0.1%2F.zolvane.invalid/j/abcdefgh" + kKey, true, Check::foreign},
        {"http://hub.zolvane.invalid/j/abcdefgh", true, Check::empty},
        {"plain words", false, Check::empty},
    };
    for (const auto& [copied, isKept, shown] : cases) {
        clipboard = copied;
        idle.showField();
        EXPECT_EQ(idle.linkText(), isKept ? copied.trimmed() : QString());
        EXPECT_EQ(idle.shown(), shown) << copied.toStdString();
    }
}

TEST_F(Guest, TheIdleFieldRefusesOrPassesOnWhatIsSubmitted) {
    idle.showField();
    idle.join();
    EXPECT_EQ(idle.shown(), Check::bad);
    idle.linkText = kKeylessHubLink + kKey;
    EXPECT_EQ(idle.refused(), std::nullopt);
    idle.join();
    EXPECT_FALSE(idle.fieldOpen());

    idle.submit(kRoomLink);
    EXPECT_EQ(guest.screen(), Screen::name);
    EXPECT_THAT(opened, ElementsAre(kHubInvite));
}

} // namespace
} // namespace zv
