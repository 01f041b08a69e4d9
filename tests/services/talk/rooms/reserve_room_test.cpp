// Both sides of a session against the stand-in service, over real sockets.

#include "services/account/account_config.h"
#include "services/placement/bootstrap_store.h"
#include "services/talk/rooms/move_hub_net.h"
#include "services/talk/rooms/move_room_net.h"
#include "services/talk/rooms/move_signaling.h"
#include "services/talk/rooms/room_signaling.h"
#include "services/talk/signaling/hub_signaling.h"
#include "services/talk/signaling/signal_seal.h"
#include "standins/talk_peer/talk_peer.h"
#include "support/rooms/recording_delegate.h"
#include "support/rooms/room_service_fixture.h"

namespace zv {
namespace {

using namespace test;
using Side = ZVRoomMoveSignaling::Side;

const QString kPrimaryHub = QString("https://") + standin::Service::kHub;
constexpr double kSurveyTimeoutSeconds = 60;

class ReserveRoom : public RoomServiceFixture {
protected:
    struct Party {
        RecordingDelegate session;
        std::shared_ptr<ZVRoomMoveSignaling> channel;
    };

    /// Fetches the signed list and trusts its nodes, as the application does at its start.
    void learnNodes() {
        const BootstrapStore store(Bootstrap::keys(Bootstrap::trustedKeys()), folder / "list", Bootstrap::endpoints(),
                                   log);
        list = await(store.refresh(systemClock().now()));
        ZVAccountConfig::trustListedRoomHosts(list.value().roomHosts());
    }

    void attach(Party& party, Side side, std::shared_ptr<ZVRoomMoveNet> net, ZVRoomMoveNet::Channel primary) {
        party.channel = std::make_shared<ZVRoomMoveSignaling>(
            ZVRoomMoveSignaling::Options{side, kPrimaryHub, std::move(primary), std::move(net), list, false, &clock});
    }

    void announceReserves() {
        studio.channel->onReserve = [this](const QString& hub, const QString& key) {
            artist.channel->setReserve(hub, key);
        };
    }

    /// Until both are in the primary room and the performer knows of the reserve.
    void openBoth() {
        for (Party* party : {&studio, &artist}) party->session.listenTo(*party->channel);
        announceReserves();
        ASSERT_TRUE(studio.channel->open() && artist.channel->open());
        const QStringList& heard = artist.session.events;
        ASSERT_TRUE(spinUntil([&] { return heard.contains("connected with peer") || heard.contains("peer came"); }));
        ASSERT_TRUE(spinUntil([&] { return artist.channel->hasReserve(); }));
        artist.session.events.clear();
    }

    std::shared_ptr<ZVRoomMoveRoomNet> roomNet(ZVRoomMoveRoomNet::Role role) {
        return std::make_shared<ZVRoomMoveRoomNet>(
            ZVRoomMoveRoomNet::Options{.role = std::move(role),
                                       .transport = transport,
                                       .store = std::make_shared<ZVMemorySecureStore>(),
                                       .clock = &clock,
                                       .secret = [this] { return secret; },
                                       .ask = RoomRegion::httpAsk(kSurveyTimeoutSeconds),
                                       .log = log});
    }

    void makeRoomChannels() {
        learnNodes();
        host = openRoom();
        guest = admittedGuest(*host, "Anna");
        artistNet = roomNet(ZVRoomMoveRoomNet::Artist{"Anna"});
        artistNet->onRoomGone = [this](const ZVRoomMoveNet::Channel& channel) { goneChannel = channel; };
        attach(studio, Side::studio, roomNet(ZVRoomMoveRoomNet::Studio{account.get()}),
               std::make_shared<ZVRoomSignaling>(host, clock));
        attach(artist, Side::artist, artistNet, std::make_shared<ZVRoomSignaling>(guest, clock));
    }

    void startRoomSession() {
        makeRoomChannels();
        openBoth();
    }

    /// Lets the performer's quiet wait run out.
    void killPrimaryNode() {
        service->takeDown(Service::kHub);
        ASSERT_TRUE(artist.session.hears("lost") && studio.session.hears("lost"));
        clock.advance(RoomMove::quietWait);
    }

    void expectTalkOnTheReserve() {
        ASSERT_TRUE(artist.session.hears("connected with peer"));
        ASSERT_TRUE(spinUntil([&] { return !studio.channel->onPrimary(); }));
        EXPECT_FALSE(artist.channel->onPrimary());
        studio.channel->sendData({{"to", "artist"}});
        EXPECT_TRUE(artist.session.hears(R"({"to":"artist"})"));
        artist.channel->sendData({{"to", "studio"}});
        EXPECT_TRUE(studio.session.hears(R"({"to":"studio"})"));
    }

    TempFolder folder;
    std::optional<BootstrapList> list;
    std::shared_ptr<ZVRoomHost> host;
    std::shared_ptr<ZVRoomGuest> guest;
    std::shared_ptr<ZVRoomMoveRoomNet> artistNet;
    ZVRoomMoveNet::Channel goneChannel;
    Party studio;
    Party artist;
};

TEST_F(ReserveRoom, TheServiceCarriesOnlyEnvelopesAndTheByeAndCanForgeNeither) {
    if (!startService()) return;
    startRoomSession();
    ZVSignalSeal studioSeal(ZVTalkRole::producer, secret);
    ZVSignalSeal artistSeal(ZVTalkRole::artist, secret);
    const Json offer = {{"kind", "offer"}, {"sdp", "v=0 fingerprint"}};
    const Json answer = {{"kind", "answer"}, {"sdp", "v=0 fingerprint"}};

    studio.channel->sendData(studioSeal.seal(offer).value());
    artist.channel->sendData(artistSeal.seal(answer).value());
    artist.channel->bye();
    ASSERT_TRUE(studio.session.hears(R"({"kind":"bye"})"));
    ASSERT_TRUE(spinUntil([&] { return !artist.session.messages.empty(); }));
    EXPECT_EQ(artistSeal.open(artist.session.messages.at(0)), offer);
    EXPECT_EQ(studioSeal.open(studio.session.messages.at(0)), answer);
    EXPECT_FALSE(allTheServiceSaw().contains("fingerprint"));

    // The service plays back all that it has seen, and adds an offer of its own.
    std::vector<Json> attempts = {offer};
    for (const Json& message : rooms->received()) {
        if (jsonText(message, "type") == "signal" && message["data"] != signalFarewell())
            attempts.push_back(message["data"]);
    }
    ASSERT_EQ(attempts.size(), 3u);
    artist.session.messages.clear();
    for (const Json& data : attempts) {
        rooms->inject(*guest->participant(), {{"type", "signal"}, {"from", host->participant()}, {"data", data}});
    }
    ASSERT_TRUE(spinUntil([&] { return artist.session.messages.size() == attempts.size(); }));
    for (const Json& forged : artist.session.messages) EXPECT_FALSE(artistSeal.open(forged)) << forged;
}

TEST_F(ReserveRoom, TalkResumesThereWhenThePrimaryNodeDies) {
    if (!startService()) return;
    startRoomSession();
    killPrimaryNode();
    expectTalkOnTheReserve();

    studio.channel->markEnding();
    for (const auto& deletion : studio.channel->closeReserves()) await(deletion);
    ASSERT_TRUE(artist.session.hears("lost for good"));
    ASSERT_EQ(goneChannel, artist.channel->currentSignaling());
    EXPECT_EQ(artistNet->core(goneChannel)->phase(), ZVRoomPhase(ZVRoomPhase::ended, ZVRoomEndReason::roomEnded));
}

TEST_F(ReserveRoom, VoicesAndMessagesCrossAgainAfterAMove) {
    if (!startService()) return;
    makeRoomChannels();
    announceReserves();
    standin::TalkPeer producer({.signaling = studio.channel, .roomSecret = secret});
    standin::TalkPeer performer({.role = ZVTalkRole::artist, .signaling = artist.channel, .roomSecret = secret});
    const auto bothHear = [&](double hertz) {
        for (auto* side : {&producer, &performer}) side->voice.setTone(hertz, 0.3F);
        return spinUntil([&] { return producer.hears(hertz); }) && spinUntil([&] { return performer.hears(hertz); });
    };
    producer.talk.start();
    performer.talk.start();
    ASSERT_TRUE(bothHear(1000));
    ASSERT_TRUE(spinUntil([&] { return artist.channel->hasReserve(); }));

    const qsizetype negotiations = producer.logged("transport-cc");
    service->takeDown(Service::kHub);
    ASSERT_TRUE(spinUntil([&] { return !producer.talk.stats().hubConnected && !performer.talk.stats().hubConnected; }));
    clock.advance(RoomMove::quietWait);
    ASSERT_TRUE(spinUntil([&] { return producer.logged("transport-cc") > negotiations; }));
    EXPECT_FALSE(artist.channel->onPrimary());
    EXPECT_TRUE(bothHear(1500)) << (producer.log + performer.log).join('\n').toStdString();
    performer.talk.sendApp({{"want", "engine"}});
    EXPECT_TRUE(spinUntil([&] { return !producer.appMessages.empty(); }));
    EXPECT_FALSE(allTheServiceSaw().contains("fingerprint"));
}

TEST_F(ReserveRoom, TalkMovesAtOnceWhenTheNodeHasForgottenTheRoom) {
    if (!startService()) return;
    startRoomSession();
    rooms->restartNode(Service::kHub);
    ASSERT_TRUE(artist.session.hears("lost") && studio.session.hears("lost"));
    clock.advance(ZVRoomCore::retryDelays[0]);
    expectTalkOnTheReserve();

    // With the next reserve known, leaving must not turn into another move.
    ASSERT_TRUE(spinUntil([&] { return artist.channel->hasReserve(); }));
    artistNet->leaveAll();
    EXPECT_TRUE(artist.session.hears("lost for good"));
    EXPECT_FALSE(artistNet->core(artist.channel->currentSignaling()));
    EXPECT_TRUE(studio.session.hears("peer left"));
    EXPECT_EQ(rooms->received().back(), Json({{"type", "bye"}}));
}

TEST_F(ReserveRoom, TheProducersEndIsNeverAMove) {
    if (!startService()) return;
    startRoomSession();
    host->end();
    ASSERT_TRUE(artist.session.hears("lost for good"));
    studio.channel->announceReserve();
    clock.advance(60);
    EXPECT_TRUE(artist.channel->onPrimary());
    EXPECT_FALSE(artist.channel->hasReserve());
}

TEST_F(ReserveRoom, OutsideTheSignedListIsRefusedBeforeAnythingIsSentThere) {
    if (!startService()) return;
    startRoomSession();
    artist.channel->setReserve(QString("https://") + Service::kUpdates, "a-valid-token");
    rooms->endRoom(*guest->room(), "node-restart");
    ASSERT_TRUE(artist.session.hears("lost for good"));
    EXPECT_TRUE(lines.contains("переезд комнаты (R965): узел updates.zolvane.test не из подписанного списка — отказ"));
    for (const auto& request : service->server.requests()) EXPECT_NE(request.host, Service::kUpdates);

    artist.channel->setReserve(QString("https://") + Service::kSecondHub, "no-such-token");
    ASSERT_TRUE(artist.session.hears("lost for good"));
    EXPECT_EQ(goneChannel, artist.channel->currentSignaling());
    EXPECT_TRUE(
        lines.contains("переезд комнаты (R965): вход в запасную на eu2.zolvane.test не вышел — room: unavailable"));
}

TEST_F(ReserveRoom, AHubSessionMovesTooAndItsReserveIsDeleted) {
    if (!startService()) return;
    learnNodes();
    const auto hubNet = [&](const char* token) {
        return std::make_shared<ZVRoomMoveHubNet>(token, RoomRegion::httpAsk(kSurveyTimeoutSeconds), clock);
    };
    attach(studio, Side::studio, hubNet(standin::HubRoutes::kToken), nullptr);
    attach(artist, Side::artist, hubNet(""), nullptr);
    const auto invite = hubs->addRoom(Service::kHub);
    studio.channel->primaryHub()->setServer(QUrl(kPrimaryHub), invite.producerKey);
    artist.channel->primaryHub()->setServer(QUrl(kPrimaryHub), invite.artistKey);
    openBoth();

    killPrimaryNode();
    expectTalkOnTheReserve();
    studio.channel->markEnding();
    EXPECT_EQ(studio.channel->closeReserves().size(), 1u);
    EXPECT_TRUE(artist.session.hears("lost for good"));
    EXPECT_EQ(hubs->roomCount(), 1u);
}

} // namespace
} // namespace zv
