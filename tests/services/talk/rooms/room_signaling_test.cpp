#include "services/talk/rooms/room_signaling.h"

#include "services/room/room_guest.h"
#include "support/qt/manual_clock.h"
#include "support/rooms/recording_delegate.h"
#include "support/rooms/scripted_transport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace zv {
namespace {

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

const QByteArray kWelcome = R"({"type":"welcome","room":"r1","participant":"me","secret":"mine","ru":0,
    "ice_servers":[{"urls":"turn:entry","expires_at":1e300}],
    "peers":[{"participant":"viewer","role":"observer"},{"participant":"host","role":"host","ru":1}]})";
const QByteArray kHostJoins = R"({"type":"peer-joined","participant":"host","role":"host"})";

QByteArray signalFrom(const char* sender, const QByteArray& data) {
    return R"({"type":"signal","from":")" + QByteArray(sender) + R"(","data":)" + data + "}";
}

class RoomSignaling : public testing::Test {
protected:
    RoomSignaling() {
        guest->watchSystemNetwork = false;
        session.listenTo(channel);
        channel.open();
        tasks.start(guest->join({"hub.test", "token-123"}, "Anna"));
    }

    void goUp() {
        socket = transport->accept(kWelcome);
        ASSERT_THAT(session.take(), ElementsAre("region 0 1", "connected with peer"));
    }

    void dropAndReturn() {
        socket->fail();
        ASSERT_THAT(session.take(), ElementsAre("lost", "peer left"));
        clock.advance(1);
        socket = transport->accept(kWelcome);
    }

    ManualClock clock;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<ZVRoomGuest> guest =
        std::make_shared<ZVRoomGuest>(transport, std::make_shared<ZVMemorySecureStore>(), clock, LogLine());
    std::shared_ptr<ScriptedSocket> socket;
    RecordingDelegate session;
    ZVRoomSignaling channel{guest, clock};
    TaskScope tasks;
};

TEST_F(RoomSignaling, GoesUpOnAdmissionAndFollowsOneCounterpart) {
    socket = transport->accept(R"({"type":"welcome","state":"waiting"})");
    EXPECT_THAT(session.take(), IsEmpty());
    socket->deliver(R"({"type":"admitted","peers":[{"participant":"host","role":"host","present":false}]})");
    EXPECT_THAT(session.take(), ElementsAre("region -1 -1", "connected alone"));
    channel.bye();
    EXPECT_THAT(socket->sent, IsEmpty());

    socket->deliver(R"({"type":"peer-joined","participant":"other","role":"artist"})");
    socket->deliver(kHostJoins);
    EXPECT_THAT(session.take(), ElementsAre("region -1 -1", "peer came"));
    socket->deliver(R"({"type":"peer-joined","participant":"usurper","role":"host"})");
    socket->deliver(kHostJoins);
    EXPECT_THAT(session.take(), ElementsAre("peer left", "region -1 -1", "peer came"));

    for (const QByteArray& message : {signalFrom("usurper", "{}"), signalFrom("host", R"({"zvcard":1})"),
                                      signalFrom("host", "[1]"), signalFrom("host", R"({"n":1})")}) {
        socket->deliver(message);
    }
    EXPECT_THAT(session.take(), ElementsAre(R"({"n":1})"));

    channel.sendData({{"level", std::nan("")}});
    channel.bye();
    channel.close();
    channel.sendData({{"n", 2}});
    EXPECT_THAT(socket->sent, ElementsAre(R"({"data":{"kind":"bye"},"to":"host","type":"signal"})"));
    EXPECT_THAT(session.log, ElementsAre("room: сообщение не годится для JSON — не отправлено"));
}

TEST_F(RoomSignaling, DropsWhatWasWrittenForThePeersEarlierConnection) {
    goUp();
    // This observer runs after the channel's, and so before the session has heard of the change.
    guest->addObserver([&](const ZVRoomEvent&) { channel.sendData({{"stale", true}}); });
    socket->deliver(kHostJoins);
    channel.sendData({{"fresh", true}});
    EXPECT_THAT(socket->sent, ElementsAre(R"({"data":{"fresh":true},"to":"host","type":"signal"})"));
}

TEST_F(RoomSignaling, WaitsForFreshTurnAfterAReturnAndKeepsTheSignalsMeanwhile) {
    goUp();
    EXPECT_EQ(session.iceServers.at(0).expiresAt, std::numeric_limits<std::int64_t>::max());

    dropAndReturn();
    EXPECT_THAT(socket->sent, ElementsAre(R"({"type":"turn"})"));
    for (int n = 0; n < 260; ++n) socket->deliver(signalFrom("host", dumpJson({{"n", n}})));
    EXPECT_THAT(session.take(), IsEmpty());
    socket->deliver(R"({"type":"turn","ice_servers":[{"urls":"turn:fresh"}]})");
    const QStringList heard = session.take();
    ASSERT_EQ(heard.size(), 2 + 256);
    EXPECT_THAT(heard.first(3), ElementsAre("region 0 1", "connected with peer", R"({"n":0})"));
    EXPECT_EQ(session.iceServers.at(0).urls, QStringList{"turn:fresh"});

    dropAndReturn();
    clock.advance(3);
    EXPECT_THAT(session.take(), ElementsAre("region 0 1", "connected with peer"));
    EXPECT_EQ(session.iceServers.at(0).urls, QStringList{"turn:entry"});
}

TEST_F(RoomSignaling, TellsAnEndedSessionFromARoomThatMerelyDied) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"type":"ended","reason":"room-ended"})", true},
        {R"({"type":"ended","reason":"restart"})", false},
        {R"({"type":"ended","reason":"expired"})", true},
        {R"({"type":"declined","reason":"declined"})", false},
    };
    for (const auto& [message, endedByHost] : cases) {
        goUp();
        socket->deliver(message);
        EXPECT_THAT(session.take(), ElementsAre("lost for good")) << message;
        EXPECT_EQ(channel.endedByHost(), endedByHost) << message;
        channel.open();
        tasks.start(guest->join({"hub.test", "token-123"}, "Anna"));
    }
    goUp();
    guest->bye();
    channel.close();
    EXPECT_THAT(session.take(), IsEmpty()) << "events under way die with the channel's close";
}

} // namespace
} // namespace zv
