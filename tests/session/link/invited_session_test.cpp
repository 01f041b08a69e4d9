// Whole sessions: the model over the link, the real engine on its simulated card, and the stand-in studio.

#include "runtime/resources.h"
#include "services/room/url_transport.h"
#include "session/invite/hub_invite_link.h"
#include "session/invite/invite_gate.h"
#include "session/link/artist_rooms_live.h"
#include "session/model/session_model.h"
#include "standins/studio/studio.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

#include <iostream>

namespace zv {
namespace {

using Screen = GuestJoin::Screen;
using Way = standin::StudioOptions::Way;
using standin::Studio;
using test::spinUntil;

constexpr std::uint64_t kSecond = 48000;

/// Plays the application's part around the link.
struct InvitedSession : testing::Test {
    ~InvitedSession() override {
        if (model) model->leave();
        if (HasFailure()) std::cerr << lines.join('\n').toStdString() << '\n';
    }

    [[nodiscard]] bool startService() {
        if (!test::inOwnNamespaces(standin::Service::hosts())) return false;
        service.emplace();
        monitor = std::make_shared<EngineBackend>(base);
        monitor->start();
        return true;
    }

    std::shared_ptr<LinkBackend> adopt(LinkBackendOptions options, std::optional<QByteArray> key) {
        if (model) model->leave();
        options.base = base;
        options.base.roomSecret = std::move(key);
        options.allowLoopback = true;
        options.engine = monitor;
        options.log = log;
        link = std::make_shared<LinkBackend>(std::move(options));
        link->myName = [] { return " Maria "; };
        link->synthetic = true;
        model = SessionModel::make(link, ParamTable::standard(), systemClock(), &defaults);
        return link;
    }
    void openHubInvite(const QString& url) { adopt({.joinURL = url}, HubInviteLink::secret(url)); }

    void takeRoomLinks() {
        const auto transport = std::make_shared<ZVRoomURLTransport>(ZVRoomProtocol(defaults));
        const auto store = std::make_shared<ZVMemorySecureStore>();
        const auto room = std::make_shared<ZVRoomGuestBackend>(transport, store, systemClock(), log);
        guest.emplace(room, log);
        guest->mayEnter = [this] { return !model || InviteGate::canSwitch(*model); };
        guest->name = "Maria";

        ArtistRoomsLive::Actions actions;
        actions.move = [=](const QString& name, const std::optional<QByteArray>& key) {
            return std::make_shared<ZVRoomMoveRoomNet>(
                ZVRoomMoveRoomNet::Options{.role = ZVRoomMoveRoomNet::Artist{name},
                                           .transport = transport,
                                           .store = store,
                                           .secret = [key] { return key; },
                                           .ask = RoomRegion::httpAsk(3),
                                           .log = [](const QString&) {}});
        };
        actions.start = [this](const auto& signaling) { return adopt({.signaling = signaling}, guest->roomSecret()); };
        actions.stop = [this] {
            model->endByRoom();
            model.reset();
            link.reset();
        };
        live.emplace(*guest, room->guest, actions);
    }
    void openRoomLink(const QString& url) {
        guest->arrived(url);
        guest->join();
    }

    /// Waits for more of the take, and for every gap to be filled; then compares it with what the card played.
    static testing::AssertionResult recordsExactly(Studio& studio, std::uint64_t moreFrames = kSecond / 2) {
        const auto mismatch = studio.takeMismatch(moreFrames);
        return mismatch ? testing::AssertionFailure() << *mismatch : testing::AssertionSuccess();
    }

    /// The simulated card loops the headphones into the input, so a producer's voice would be in the take.
    static standin::StudioOptions quiet(Way way) { return {.way = way, .toneAmplitude = 0}; }

    const test::TempFolder folder;
    EngineConfig base{.simCard = true, .blackBoxDir = fromPath(folder.path())};
    QStringList lines;
    LogLine log = [this](const QString& line) { lines << line; };
    UserDefaults defaults;
    std::optional<standin::StudioService> service;
    std::shared_ptr<EngineBackend> monitor;
    std::optional<GuestJoin> guest;
    std::optional<ArtistRoomsLive> live;
    std::shared_ptr<LinkBackend> link;
    std::shared_ptr<SessionModel> model;
};

TEST_F(InvitedSession, AHubInviteLeadsToASealedTakeThatSurvivesARelayMove) {
    if (!startService()) return;
    Studio studio(*service, quiet(Way::hub));
    openHubInvite(studio.inviteLink());
    ASSERT_TRUE(recordsExactly(studio));
    EXPECT_TRUE(spinUntil([&] { return model->sealed() && model->linked() && model->producerPresent(); }));
    EXPECT_EQ(model->producerName(), "Anna");
    EXPECT_EQ(studio.performerName(), "Maria");

    studio.startRecording();
    ASSERT_TRUE(spinUntil([&] { return model->isRecording(); }));
    studio.moveRelay();
    ASSERT_TRUE(spinUntil([&] { return studio.producer().performer().sessionsResumed == 1; }));
    EXPECT_TRUE(recordsExactly(studio));
    EXPECT_EQ(link->nodeLabel(), fromUtf8(studio.producer().address()));
    EXPECT_THAT(studio.relay().observed().frameTypes, testing::IsSubsetOf({32U, 33U}));

    const std::weak_ptr released = link;
    model->leave();
    model.reset();
    link.reset();
    EXPECT_TRUE(released.expired());
    EXPECT_TRUE(monitor->running());
    EXPECT_FALSE(monitor->sessionAttached());
    EXPECT_TRUE(spinUntil([&] { return !studio.peer().talk.stats().peerPresent; }));

    const QString key = ZVRoomSecret::hex(studio.roomKey());
    EXPECT_FALSE(service->allItSaw().contains(key.toUtf8()));
    EXPECT_FALSE(lines.join('\n').contains(key));
}

TEST_F(InvitedSession, TalkAndVideoGoBothWays) {
    if (!startService()) return;
    Studio studio(*service);
    openHubInvite(studio.inviteLink());
    model->toggleCamera();
    EXPECT_TRUE(model->cameraOn());

    EXPECT_TRUE(spinUntil([&] { return model->talkUp() && model->talk->hubUp == true && model->talk->rttMs; }));
    EXPECT_TRUE(spinUntil([&] { return model->remoteVideo() == RemoteVideo::live && model->remoteAspect(); }));
    EXPECT_NEAR(model->remoteAspect->value_or(0), 16.0 / 9, 0.01);
    EXPECT_TRUE(spinUntil([&] { return studio.peer().video.remoteBus()->lastFrame() != nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return model->producerTalking(); }));
    EXPECT_TRUE(spinUntil([&] { return link->talk().stats().pushed > 0; }));
}

TEST_F(InvitedSession, AWrongKeyIsReportedAndReachesNoEngine) {
    if (!startService()) return;
    Studio studio(*service);
    openHubInvite(ZVRoomSecret::link(studio.inviteLink(), ZVRoomSecret::generate().value()));
    EXPECT_TRUE(spinUntil([&] { return model->keyMismatch(); }));
    EXPECT_FALSE(link->invite());
}

TEST_F(InvitedSession, AnEngineOfTheLinksOwnRestartsOnItsSessionAndStopsWithIt) {
    if (!startService()) return;
    monitor.reset();
    Studio studio(*service, quiet(Way::hub));
    openHubInvite(studio.inviteLink());
    ASSERT_TRUE(recordsExactly(studio));

    EngineConfig next = base;
    next.connect = "elsewhere:1";
    next.bufferFrames = 128;
    const unsigned linksBefore = studio.producer().linkStatus().links;
    link->restartEngine(next);
    EXPECT_THAT(lines, testing::Contains("движок: заново — звук -, вход [1, 0], выход [1, 2], буфер 128"));
    EXPECT_TRUE(spinUntil([&] { return studio.producer().linkStatus().links > linksBefore && model->linked(); }));

    const auto engine = link->engine();
    model->leave();
    EXPECT_FALSE(engine->running());
}

TEST_F(InvitedSession, ARoomLinkLeadsThroughAdmissionToATakeAndTheProducersEndClosesIt) {
    if (!startService()) return;
    standin::StudioOptions options = quiet(Way::room);
    options.admitsAtOnce = false;
    Studio studio(*service, options);
    takeRoomLinks();
    openRoomLink(studio.inviteLink());
    ASSERT_TRUE(spinUntil([&] { return guest->screen() == Screen::waiting && !studio.waitingGuests().empty(); }));
    EXPECT_THAT(studio.waitingGuests(), testing::ElementsAre("Maria"));

    guest->arrived("https://example.test/");
    studio.admit();
    ASSERT_TRUE(recordsExactly(studio));
    EXPECT_TRUE(spinUntil([&] { return model->sealed(); }));
    EXPECT_FALSE(service->allItSaw().contains(ZVRoomSecret::hex(studio.roomKey()).toUtf8()));

    const std::weak_ptr released = link;
    studio.end();
    ASSERT_TRUE(spinUntil([&] { return guest->endedByProducer(); }));
    EXPECT_EQ(guest->screen(), Screen::none);
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(live->talksClosed(), 1);
    EXPECT_FALSE(monitor->sessionAttached());
}

TEST_F(InvitedSession, LeavingARoomSaysByeWithoutAnotherTurnAndTheLinkWorksAgain) {
    if (!startService()) return;
    Studio studio(*service, quiet(Way::room));
    takeRoomLinks();
    openRoomLink(studio.inviteLink());
    ASSERT_TRUE(recordsExactly(studio));

    model->leave();
    const Json bye = {{"type", "bye"}};
    EXPECT_TRUE(test::waitUntil([&] { return std::ranges::count(service->rooms.received(), bye) == 1; }));
    EXPECT_EQ(guest->screen(), Screen::none);

    openRoomLink(studio.inviteLink());
    EXPECT_TRUE(spinUntil([&] { return live->talksStarted() == 2 && model->linked() && model->producerPresent(); }));
    EXPECT_EQ(live->talksClosed(), 1);
}

TEST_F(InvitedSession, ARoomReplacesAHubSessionOnlyAfterItsTakeIsSafe) {
    if (!startService()) return;
    Studio first(*service, quiet(Way::hub));
    Studio second(*service, quiet(Way::room));
    takeRoomLinks();
    openHubInvite(first.inviteLink());
    ASSERT_TRUE(spinUntil([&] { return model->linked() && model->producerPresent(); }));
    first.startRecording();
    ASSERT_TRUE(spinUntil([&] { return model->isRecording(); }));

    openRoomLink(second.inviteLink());
    ASSERT_TRUE(spinUntil([&] { return !lines.filter("will ask again").empty(); }));
    first.stopRecording();
    ASSERT_TRUE(spinUntil([&] { return !model->isRecording(); }));
    EXPECT_TRUE(recordsExactly(first));
    EXPECT_EQ(live->talksStarted(), 0);

    first.confirmTake();
    EXPECT_TRUE(recordsExactly(second));
    EXPECT_EQ(guest->screen(), Screen::admitted);
}

TEST_F(InvitedSession, TheTalkMovesToTheReserveRoomWhenTheFirstHubDies) {
    if (!startService()) return;
    Studio studio(*service, quiet(Way::hub));
    openHubInvite(studio.inviteLink());
    ASSERT_TRUE(recordsExactly(studio));

    const auto reserve = service->hubs.addRoom(standin::Service::kSecondHub);
    link->app({{"reserve", {{"hub", QString("https://") + standin::Service::kSecondHub}, {"key", reserve.artistKey}}}});
    service->hubs.restartNode(standin::Service::kHub);
    EXPECT_TRUE(spinUntil([&] { return service->hubs.isConnected(reserve.artistKey); }));
    EXPECT_FALSE(lines.filter("разговор: переезд комнаты").empty());
    EXPECT_TRUE(recordsExactly(studio));
}

TEST_F(InvitedSession, ARoomThatBreaksDownIsHeldUntilItsReserveFailsToo) {
    if (!startService()) return;
    Studio studio(*service, quiet(Way::room));
    takeRoomLinks();
    openRoomLink(studio.inviteLink());
    ASSERT_TRUE(spinUntil([&] { return model && model->linked(); }));

    ZVAccountConfig::trustListedRoomHosts({standin::Service::kSecondHub});
    link->app({{"reserve", {{"hub", QString("https://") + standin::Service::kSecondHub}, {"key", "no-such-room"}}}});
    service->rooms.endRoom(studio.room()->room().value(), "maintenance");
    EXPECT_TRUE(spinUntil([&] { return guest->screen() == Screen::ended; }));
    EXPECT_THAT(lines, testing::Contains("guest: основная комната кончилась — сессия в запасной (R965)"));
    EXPECT_FALSE(monitor->sessionAttached());
}

TEST_F(InvitedSession, JoiningAndLeavingAgainAndAgainKeepsNoThreadOrDescriptor) {
    if (!startService()) return;
    const auto joinAndLeave = [this] {
        Studio studio(*service, quiet(Way::hub));
        openHubInvite(studio.inviteLink());
        EXPECT_TRUE(spinUntil([&] { return model->linked() && model->talkUp(); }));
        model->leave();
        model.reset();
        link.reset();
    };
    const auto held = [] {
        using Entries = std::filesystem::directory_iterator;
        return std::distance(Entries("/proc/self/task"), {}) + std::distance(Entries("/proc/self/fd"), {});
    };
    joinAndLeave();
    const auto afterFirst = held();
    // Thread pools may grow a little, but not by one in each round.
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) joinAndLeave();
    EXPECT_TRUE(spinUntil([&] { return held() < afterFirst + kRounds / 2; })) << held() << " after " << afterFirst;
}

} // namespace
} // namespace zv
