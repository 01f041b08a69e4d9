#include "engine/udp/leg_wire.h"

#include "support/link/frames.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::atMs;
using test::Bytes;
using test::protocolVector;

struct Leg : zv_uw_leg {
    explicit Leg(LegRole legRole) { rekey(legRole, protocolVector<32>("ticket_key"), 0); }

    void rekey(LegRole legRole, const TicketKey& key, double ms) {
        const TicketId id = protocolVector<8>("ticket_id");
        zv_uw_leg_set(*this, legRole, key, id, id, atMs(ms));
    }

    /// Empty when refused.
    Bytes seal(const LegMessage& message, std::uint64_t counter) {
        send_counter = counter;
        LegDatagram out;
        std::size_t length = 0;
        zv_uw_seal(*this, message, out, length);
        return test::copyOf(ByteView(out).first(length));
    }
    Bytes hello(std::uint64_t counter) {
        return seal({.kind = LegKind::hello, .body = legHelloBody(kLegHello, 1)}, counter);
    }

    int open(ByteView datagram, double ms = 0) { return zv_uw_open(*this, datagram, atMs(ms), plain, received); }

    LegDatagram plain;
    zv_uw_rx received;
};

TEST(LegWire, MatchesTheIndependentVectors) {
    const Bytes ride = protocolVector("leg_ride");
    const Bytes body = protocolVector("leg_body");
    for (const auto& [role, peerRole] : {std::pair(1, 2), {2, 1}, {3, 4}, {4, 3}}) {
        const Bytes expected = protocolVector("leg_role" + std::to_string(role) + "_counter3_kind2_report12_stamp3456");
        EXPECT_EQ(Leg(LegRole{role}).seal({LegKind::take, ride, 12, 3456, body}, 3), expected);

        Leg peer(LegRole{peerRole});
        ASSERT_EQ(peer.open(expected), 0);
        EXPECT_EQ(test::copyOf(peer.received.ride), ride);
        EXPECT_EQ(test::copyOf(peer.received.body), body);
        EXPECT_EQ(peer.received.report, 12);
        EXPECT_EQ(peer.received.stamp, 3456U);
    }
}

TEST(LegWire, RefusesWhatIsReplayedReflectedOrAltered) {
    Leg client(LegRole::client), relay(LegRole::relay);
    const auto altered = [&client](std::size_t byte, std::uint8_t value) {
        Bytes datagram = client.hello(6000);
        datagram[byte] ^= value;
        return datagram;
    };
    const struct {
        const char* what;
        Bytes datagram;
        int expected;
    } cases[] = {
        {"fresh", client.hello(5000), 0},
        {"again", client.hello(5000), kLegReplay},
        {"too old", client.hello(904), kLegTooOld},
        {"reflected", relay.hello(5001), kLegNotAuthentic},
        {"another protocol", altered(0, 64), kLegNotLeg},
        {"another version", altered(0, 1), kLegOtherVersion},
        {"another ticket", altered(1, 1), kLegUnknownTicket},
        {"another counter", altered(16, 1), kLegNotAuthentic},
        {"another body", altered(20, 1), kLegNotAuthentic},
        {"too short", Bytes(33, 4), kLegNotLeg},
        {"too long", Bytes(1201, 4), kLegNotLeg},
        {"oldest allowed: no refusal moved the window", client.hello(905), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(relay.open(c.datagram), c.expected) << c.what;
}

TEST(LegWire, SealsOnlyWhatItsKindAllows) {
    Leg client(LegRole::client);
    const Bytes ride(kQueueRideBytes);
    EXPECT_EQ(client.seal({.kind = LegKind::minus, .ride = ride, .body = Bytes(1148, kQueueData)}, 0).size(), 1200U);
    EXPECT_TRUE(client.seal({.kind = LegKind::minus, .ride = ride, .body = Bytes(1149, kQueueData)}, 0).empty());
    EXPECT_TRUE(client.seal({.kind = LegKind::ack, .ride = ride, .body = Bytes(37, kQueueAck)}, 0).empty());
    EXPECT_TRUE(client.seal({.kind = LegKind::probe, .body = Bytes(10, kQueueProbe)}, 0).empty());
    EXPECT_TRUE(client.hello(UINT64_MAX).empty());
}

TEST(LegWire, HonoursTheFormerKeysForTwoSeconds) {
    Leg client(LegRole::client), relay(LegRole::relay);
    relay.rekey(LegRole::relay, TicketKey{1}, 0);
    EXPECT_EQ(relay.open(client.hello(0), 1999), 0);
    EXPECT_TRUE(relay.received.by_previous_keys);
    EXPECT_EQ(relay.open(client.hello(1), 2000), kLegNotAuthentic);
}

} // namespace
} // namespace zv
