// The core's timing rules and its reading of messages, against a scripted service.

#include "services/account/account_config.h"
#include "services/room/name_box.h"
#include "support/rooms/room_service_fixture.h"
#include "support/rooms/scripted_transport.h"

#include <limits>

namespace zv {
namespace {

using namespace test;
using namespace RoomEvent;
using Error = ZVRoomError::Kind;
using testing::ElementsAre;

const QByteArray kWelcome = R"({"type":"welcome","room":"r1","participant":"me","secret":"mine"})";
const QByteArray kSecret(32, 's');
const ZVRoomInvite kInvite{"hub.test", "token-123", kSecret};

class RoomCore : public testing::Test {
protected:
    RoomCore() { restart(); }

    void restart() {
        guest = std::make_unique<ZVRoomGuest>(transport, store, clock, [this](const QString& line) { lines << line; });
        guest->watchSystemNetwork = false;
        guest->setOnEvent([this](const ZVRoomEvent& event) { events.push_back(event); });
    }

    std::shared_ptr<ScriptedSocket> join(const QByteArray& welcome = kWelcome) {
        tasks.start(guest->join(kInvite, "Anna"));
        const auto socket = transport->accept(welcome);
        events.clear();
        return socket;
    }

    /// Lets the current wait run out, and gives its length.
    double waitOut() {
        const double wait = clock.nextTimerIn().value();
        clock.advance(wait);
        return wait;
    }

    ManualClock clock;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<LockableStore> store = std::make_shared<LockableStore>();
    QStringList lines;
    std::vector<ZVRoomEvent> events;
    std::unique_ptr<ZVRoomGuest> guest;
    TaskScope tasks;
};

TEST_F(RoomCore, ReconnectsOnScheduleUntilTheHoldHasRunOut) {
    join()->fail();
    std::vector<double> waits;
    while (guest->connection().kind == ZVRoomConnection::reconnecting) {
        waits.push_back(waitOut());
        EXPECT_EQ(guest->connection().attempt, std::ssize(waits));
        EXPECT_EQ(transport->attempts.back().entry, RoomEntry{.secret = "mine"});
        transport->refuse();
    }
    EXPECT_THAT(waits, ElementsAre(1, 5, 15, 45, 60, 60, 60, 60, 60, 60, 60, 60, 60));
    EXPECT_THAT(std::span(events).last(2), ElementsAre(ZVRoomEvent(Connection{ZVRoomConnection::lost}), Lost{}));
    EXPECT_EQ(guest->phase(), ZVRoomPhase::admitted);
    EXPECT_EQ(store->keys(""), QStringList());
}

TEST_F(RoomCore, TheNetworksReturnEndsAWaitUnlessTheServiceAskedForIt) {
    join()->fail();
    waitOut();
    transport->refuse(ZVRoomError::rateLimited(120));
    guest->networkReturned();
    drain();
    EXPECT_EQ(waitOut(), 120);
    transport->refuse(ZVRoomError::rateLimited(std::nullopt));
    EXPECT_EQ(clock.nextTimerIn(), 15);

    guest->networkReturned();
    transport->refuse();
    EXPECT_EQ(guest->connection(), ZVRoomConnection(ZVRoomConnection::reconnecting, 4));
    EXPECT_EQ(waitOut(), 1);

    transport->refuse(ZVRoomError::rateLimited(std::numeric_limits<double>::max()));
    const std::size_t attempts = transport->attempts.size();
    clock.advance(1e6);
    EXPECT_EQ(transport->attempts.size(), attempts);
}

TEST_F(RoomCore, ReturnsAfterADropEvenWithoutAKeyring) {
    store->locked = true;
    join()->fail();
    EXPECT_TRUE(lines.contains("room: keychain write failed"));
    waitOut();
    transport->accept(kWelcome)->deliver(R"({"type":"admitted"})");
    EXPECT_THAT(events, ElementsAre(Connection{{ZVRoomConnection::reconnecting, 1}},
                                    Connection{ZVRoomConnection::online}, Admitted{}));
}

TEST_F(RoomCore, StaysAwayWhenReplacedAndEndsWhenTheReturnIsRefused) {
    join()->fail(ZVRoomError::closed("replaced"));
    EXPECT_THAT(events, ElementsAre(Connection{ZVRoomConnection::closed}));
    EXPECT_EQ(clock.pendingTimers(), 0u);

    restart();
    const auto resumed = tasks.share(guest->resume());
    transport->refuse(ZVRoomError::server(502));
    await(resumed);
    waitOut();
    events.clear();
    transport->refuse(Error::unavailable);
    EXPECT_THAT(events,
                ElementsAre(Ended{{ZVRoomEndReason::other, "unavailable"}}, Connection{ZVRoomConnection::finished}));
    EXPECT_THAT([&] { await(guest->resume()); }, failsWith(Error::unavailable));
}

TEST_F(RoomCore, AConnectThatCompletesAfterLeavingRevivesNothing) {
    const auto joined = tasks.share(guest->join(kInvite, "Anna"));
    drain();
    guest->bye();
    EXPECT_TRUE(transport->accept(kWelcome)->closed);
    EXPECT_THAT([&] { await(joined); }, failsWith(Error::notConnected));

    join()->fail();
    waitOut();
    guest->bye();
    transport->accept(kWelcome);
    EXPECT_EQ(guest->connection(), ZVRoomConnection::finished);
    EXPECT_EQ(guest->phase(), ZVRoomPhase::left);
    EXPECT_EQ(store->keys(""), QStringList());
}

TEST_F(RoomCore, OfTwoJoinsUnderWayTheLaterOneCounts) {
    const auto earlier = tasks.share(guest->join(kInvite, "Anna"));
    tasks.start(guest->join({"other.test", "token-456"}, "Anna"));
    const auto socket = transport->accept(kWelcome);
    transport->attempts.front().outcome.reject(ZVRoomError(Error::offline));
    EXPECT_THAT([&] { await(earlier); }, failsWith(Error::notConnected));

    EXPECT_EQ(transport->attempts.back().entry, RoomEntry{.link = "token-456"});
    EXPECT_EQ(guest->connection(), ZVRoomConnection::online);
    EXPECT_TRUE(store->read("room.credentials.other.test.r1"));
}

TEST_F(RoomCore, AnUnansweredPingIsADrop) {
    const auto socket = join();
    guest->setKeepAlive(7.5);
    drain();
    clock.advance(5);
    guest->setKeepAlive(7.5);
    clock.advance(10);
    EXPECT_EQ(socket->pings, 2);

    socket->answersPings = false;
    clock.advance(7.5);
    EXPECT_TRUE(socket->closed);
    EXPECT_TRUE(lines.contains("room: нет ответа на ping 7 с — обрыв (R965)"));
    socket->fail();
    EXPECT_THAT(events, ElementsAre(Connection{{ZVRoomConnection::reconnecting, 1}}));
}

TEST_F(RoomCore, ObserversKeepTheirOrderAndMayRemoveEachOtherOrTheCore) {
    const auto socket = join();
    QString heard;
    int doomed = 0;
    guest->addObserver([&](const ZVRoomEvent&) {
        heard += "second ";
        guest->removeObserver(doomed);
    });
    doomed = guest->addObserver([&](const ZVRoomEvent&) { heard += "removed "; });
    guest->setOnEvent([&](const ZVRoomEvent&) { heard += "owner "; });
    socket->deliver(R"({"type":"admitted"})");
    EXPECT_EQ(heard, "owner second ");

    guest->setOnEvent([&](const ZVRoomEvent&) { guest.reset(); });
    socket->deliver(R"({"type":"ended"})");
    EXPECT_EQ(heard, "owner second ");
    EXPECT_FALSE(guest);
}

TEST_F(RoomCore, IgnoresWhatItCannotReadAndWhatIsForTheHost) {
    const auto socket = join(R"({"type":"welcome","state":"waiting","peers":[{"participant":"a"},5]})");
    EXPECT_TRUE(guest->peers().empty());
    for (const char* message : {"{", "[1]", R"({"type":5})", R"({"type":"news"})", R"({"type":"peer-joined"})",
                                R"({"type":"signal","from":"a"})", R"({"type":"join-request","participant":"a"})",
                                R"({"type":"peer-needs-update","update":"artist"})",
                                R"({"type":"link","link_token":"t","link_url":"u","join_url":"j"})"}) {
        socket->deliver(message);
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(lines.count("room: unreadable message"), 3);
    EXPECT_THAT([&] { guest->signal("{}", {}); }, failsWith(Error::notConnected));
    EXPECT_EQ(guest->connection(), ZVRoomConnection::online);
}

TEST_F(RoomCore, FollowsPeersSignalsAndIceServers) {
    const auto socket = join();
    socket->deliver(R"({"type":"admitted","capacity":3,"ice_servers":[{"urls":"a","expires_at":1.5},{"urls":["b",1]}],
        "peers":[{"name":"no id"},{"participant":"a","role":"Host","name":"Plain","ru":2},
                 {"participant":"b","role":"host","name":"Forged","name_box":"AAAA","ru":0.5}]})");
    EXPECT_THAT(guest->iceServers(), ElementsAre(ZVRoomIceServer{.urls = {"a"}, .expiresAt = 1.5}, ZVRoomIceServer{}));
    const ZVRoomPeer host{.participant = "b", .role = ZVRoomRole::host, .ru = false};
    EXPECT_THAT(guest->peers(), ElementsAre(ZVRoomPeer{.participant = "a", .name = "Plain", .ru = true}, host));

    socket->deliver(R"({"type":"peer-left","participant":"a","held":true})");
    EXPECT_FALSE(guest->peers().at(0).present);
    socket->deliver(R"({"type":"peer-joined","participant":"a"})");
    EXPECT_THAT(guest->peers(), ElementsAre(host, ZVRoomPeer{"a"}));
    socket->deliver(R"({"type":"peer-left","participant":"a"})");
    EXPECT_THAT(guest->peers(), ElementsAre(host));

    socket->deliver(R"({"type":"signal","from":"b","data":{"z":1, "a":null}})");
    EXPECT_EQ(events.back(), ZVRoomEvent(Signal{"b", std::nullopt, R"({"a":null,"z":1})"}));
    guest->signal("\"bare\"", "b");
    EXPECT_EQ(socket->sent, QStringList{R"({"data":"bare","to":"b","type":"signal"})"});
    EXPECT_THAT([&] { guest->signal("{", {}); }, failsWith(Error::badRequest));
}

TEST_F(RoomCore, AHostAdmitsSealedGuestsOnceAndSpendsItsCallKeyOnOne) {
    const QByteArray callKey(32, 'c');
    const Json box = ZVRoomNameBox::seal("Callee", kSecret, callKey).value();
    const Json waiting = {{{"participant", "first"}, {"name_box", box}},
                          {{"participant", "copy"}, {"name_box", box}},
                          {{"participant", "stranger"}, {"name", "Callee"}}};
    const QByteArray welcome = dumpJson({{"type", "welcome"}, {"role", "host"}, {"room", "r1"}, {"pending", waiting}});

    const auto account = ZVAccountConfig::makeSession(ZVAppKind::studio, QUrl("https://api.test"), {}, store, {});
    RoomCredentialStore(store, {}).saveCredentials({ZVRoomRole::host, "hub.test", "r1", "owner", "owner-secret"});
    ZVRoomHost host(*account, transport, store, "hub.test", clock, {});
    host.watchSystemNetwork = false;
    host.nameSecret = [] { return kSecret; };
    host.calleeKey = callKey;
    host.setAdmitsSealedGuests(true);
    EXPECT_THAT([&] { await(host.create({}, {})); }, failsWith(Error::notSignedIn));

    tasks.start(host.resume());
    const auto socket = transport->accept(welcome);
    EXPECT_EQ(socket->sent,
              (QStringList{R"({"participant":"first","type":"admit"})", R"({"participant":"copy","type":"admit"})"}));
    ASSERT_EQ(host.pending().size(), 3u);
    EXPECT_TRUE(host.pending()[0].callee);
    EXPECT_FALSE(host.pending()[1].callee);

    const auto link = tasks.share(host.newLink());
    drain();
    socket->deliver(R"({"type":"error","code":"forbidden"})");
    EXPECT_THAT([&] { await(link); }, failsWith(Error::notHost));

    socket->fail();
    EXPECT_THAT([&] { host.decline("stranger"); }, failsWith(Error::notConnected));
    EXPECT_THAT([&] { host.end(); }, failsWith(Error::notConnected));
    waitOut();
    EXPECT_TRUE(transport->accept(welcome)->sent.isEmpty()) << "these guests are no news";
    EXPECT_EQ(host.pending().size(), 3u);

    host.retarget("other.test");
    EXPECT_EQ(host.phase(), ZVRoomPhase::left);
    EXPECT_FALSE(host.room());
    EXPECT_EQ(store->keys("room."), QStringList());
}

} // namespace
} // namespace zv
