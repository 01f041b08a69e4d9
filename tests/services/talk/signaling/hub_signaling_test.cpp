#include "services/talk/signaling/hub_signaling.h"

#include "support/rooms/recording_delegate.h"
#include "support/rooms/room_service_fixture.h"

namespace zv {
namespace {

using namespace test;
using standin::HubRoutes;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(HubAddress, IsHttpsAnywhereAndPlainHttpOnlyOnThisComputer) {
    const std::pair<const char*, const char*> cases[] = {
        {"hub.test", "wss://hub.test/ws?t=a%26b"},
        {"https://hub.test:8443/j/x?y=1#z", "wss://hub.test:8443/ws?t=a%26b"},
        {"http://127.0.0.1:81", "ws://127.0.0.1:81/ws?t=a%26b"},
        {"http://[::1]", "ws://[::1]/ws?t=a%26b"},
        {"http://hub.test", ""},
        {"http://localhost.hub.test", ""},
        {"ftp://hub.test", ""},
        {"", ""},
    };
    for (const auto& [address, expected] : cases) {
        const auto base = ZVHubSignaling::baseFrom(address);
        EXPECT_EQ(base ? ZVHubSignaling::wsFrom(*base, "a&b").toEncoded() : "", expected) << address;
    }
}

class HubSignaling : public RoomServiceFixture {
protected:
    void enterAsArtist(const QString& key) {
        artistHears.listenTo(artist);
        artist.setServer(base, key);
        ASSERT_TRUE(artist.open());
    }

    const QUrl base = ZVHubSignaling::baseFrom(Service::kHub).value();
    RecordingDelegate artistHears;
    ZVHubSignaling artist{clock};
};

TEST_F(HubSignaling, CarriesASessionFromCreationToDeletion) {
    if (!startService()) return;
    hubs->setTurnServer({{"turn:relay.test"}, "shared"});
    RecordingDelegate producerHears;
    ZVHubSignaling producer(clock);
    producerHears.listenTo(producer);
    EXPECT_FALSE(producer.open());

    const ZVTalkInvite invite = await(producer.createRoomAt(base, HubRoutes::kToken));
    hubs->setClientsInRussia(false);
    ASSERT_TRUE(producer.open());
    ASSERT_TRUE(producerHears.hears("region 0 -1") && producerHears.hears("connected alone"));

    hubs->setClientsInRussia(true);
    const QString key = invite.inviteURL.section('/', -1);
    enterAsArtist(key);
    ASSERT_TRUE(artistHears.hears("region 1 0") && artistHears.hears("connected with peer"));
    ASSERT_TRUE(producerHears.hears("region 0 1") && producerHears.hears("peer came"));

    const TalkIceServer first = artistHears.iceServers.at(0);
    EXPECT_EQ(first.urls, QStringList{"turn:relay.test"});
    EXPECT_GT(first.expiresAt, 0);
    artist.requestIceServers();
    ASSERT_TRUE(artistHears.hears("ice"));
    EXPECT_NE(artistHears.iceServers.at(0).credential, first.credential);

    hubs->inject(key, {{"type", "peer-joined"}, {"ru", true}});
    ASSERT_TRUE(artistHears.hears("region 1 -1")) << "a region that is no number is unknown";

    hubs->inject(key, Json::array({1}));
    hubs->inject(key, {{"type", "signal"}, {"data", 5}});
    hubs->inject(key, {{"type", "error"}, {"code", "slow-down"}});
    producer.sendData({{"n", 1}});
    ASSERT_TRUE(artistHears.hears(R"({"n":1})"));
    EXPECT_EQ(artistHears.messages.size(), 1u);
    EXPECT_EQ(artistHears.log, QStringList{"hub: ошибка slow-down"});

    artist.bye();
    artist.close();
    artist.invalidate();
    ASSERT_TRUE(producerHears.hears("peer left"));
    EXPECT_EQ(hubs->received().back(), Json({{"type", "bye"}}));

    EXPECT_EQ(await(ZVHubSignaling::deleteRoom(invite.room, base, HubRoutes::kToken, 60)).text, "HTTP 204");
    ASSERT_TRUE(producerHears.hears("lost for good"));
    EXPECT_TRUE(await(ZVHubSignaling::deleteRoom("../a-b", base, HubRoutes::kToken, 60)).ok);
    EXPECT_FALSE(service->server.requests("/api/rooms/").back().path.contains("../"));
    EXPECT_FALSE(await(ZVHubSignaling::deleteRoom(invite.room, base, "wrong", 60)).ok);
    // However they were escaped, dots alone would go out as a step up the path.
    for (const char* room : {"", ".", ".."})
        EXPECT_EQ(await(ZVHubSignaling::deleteRoom(room, base, HubRoutes::kToken, 60)).text, "плохой id комнаты")
            << room;
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(HubSignaling, BacksOffUntilItsKeyIsRefusedAndNeverLogsTheKey) {
    if (!startService()) return;
    const QString key = hubs->addRoom(Service::kHub).artistKey;
    service->takeDown(Service::kHub);
    enterAsArtist(key);
    for (const double delay : {1, 2, 4, 8, 15}) {
        ASSERT_TRUE(artistHears.hears("lost"));
        EXPECT_EQ(clock.nextTimerIn(), delay);
        clock.advance(delay);
    }
    ASSERT_TRUE(artistHears.hears("lost"));
    service->bringUp(Service::kHub);
    clock.advance(15);
    ASSERT_TRUE(artistHears.hears("connected alone"));

    hubs->restartNode(Service::kHub);
    ASSERT_TRUE(artistHears.hears("lost"));
    EXPECT_EQ(clock.nextTimerIn(), 1);
    clock.advance(1);
    ASSERT_TRUE(artistHears.hears("lost for good"));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_FALSE(artistHears.log.join('\n').contains(key));

    artist.close();
    artist.reset();
    EXPECT_FALSE(artist.open());
    enterAsArtist(hubs->addRoom(Service::kHub).artistKey);
    EXPECT_TRUE(artistHears.hears("connected alone"));
}

TEST_F(HubSignaling, SaysWhyARoomWasNotCreated) {
    if (!startService()) return;
    const auto creating = [&](const char* token) { return [=, this] { await(artist.createRoomAt(base, token)); }; };
    EXPECT_THAT(creating("wrong"), ThrowsMessage<ZVTalkError>("hub: комната не создана (HTTP 401 unauthorized)"));
    hubs->setRoomLimit(0);
    EXPECT_THAT(creating(HubRoutes::kToken), ThrowsMessage<ZVTalkError>(HasSubstr("слишком много комнат")));

    service->server.addFault({.kind = standin::Fault::Kind::silence});
    TaskScope scope;
    const auto unanswered = scope.share(artist.createRoomAt(base, HubRoutes::kToken));
    drain();
    artist.invalidate();
    EXPECT_THROW(await(unanswered), ZVTalkError);
}

} // namespace
} // namespace zv
