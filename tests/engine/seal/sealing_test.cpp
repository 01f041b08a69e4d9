#include "engine/seal/handshake.h"
#include "support/link/frames.h"

#include <gtest/gtest.h>

#include <functional>

namespace zv {
namespace {

using test::Bytes;
using test::protocolVector;

struct Side {
    Side(SealRole role, const std::string& keyName, const SealKey& room = protocolVector<32>("room_secret")) {
        zv_seal_hs_start_det(handshake, role, room, protocolVector<32>(keyName));
    }

    Bytes step(std::optional<ByteView> message) {
        Bytes out(kHandshakeLongBytes);
        std::size_t length = 0;
        result = zv_seal_hs_step(handshake, message, out, length, session);
        out.resize(length);
        return out;
    }

    Bytes seal(int channel, std::uint64_t counter, ByteView frame) {
        session.send_counters[channel] = counter;
        Bytes out(frame.size() + kSealOverhead);
        std::size_t length = 0;
        result = zv_seal_frame(session, channel, frame, out, length);
        return out;
    }

    int open(int channel, ByteView envelope) {
        opened.assign(envelope.size(), 0);
        std::size_t length = 0;
        result = zv_seal_open(session, channel, envelope, opened, length);
        opened.resize(length);
        return result;
    }

    zv_seal_hs handshake;
    zv_seal_sess session;
    int result = 0;
    Bytes opened;
};

struct Pair {
    /// Runs the four messages, letting `alter` at each; answers the first failure, or 0.
    int shakeHands(const std::function<void(int number, Bytes&)>& alter = {}) {
        Bytes message = performer.step(std::nullopt);
        for (int number = 1; number <= 4; ++number) {
            if (alter) alter(number, message);
            Side& receiver = number % 2 == 1 ? producer : performer;
            message = receiver.step(message);
            if (receiver.result < 0) return receiver.result;
        }
        return 0;
    }

    int deliver(int channel, std::uint64_t counter) {
        return producer.open(channel, performer.seal(channel, counter, protocolVector("frame")));
    }

    Side performer{SealRole::performer, "performer_private"};
    Side producer{SealRole::producer, "producer_private"};
};

TEST(Sealing, MatchesTheIndependentVectors) {
    Pair pair;
    ASSERT_EQ(pair.shakeHands([](int number, Bytes& message) {
        EXPECT_EQ(message, protocolVector("m" + std::to_string(number))) << number;
    }),
              0);
    const auto code = ByteReader(protocolVector("check_code_big_endian")).readBigEndian<std::uint16_t>();
    EXPECT_EQ(pair.performer.session.check_code, code);
    EXPECT_EQ(pair.producer.session.check_code, code);
    EXPECT_EQ(pair.performer.handshake.private_key, SealKey{});

    const Bytes frame = protocolVector("frame");
    pair.performer.session.next_receive = {5, 5};
    for (int channel = 0; channel < 3; ++channel) {
        const std::string suffix = "_channel" + std::to_string(channel) + "_counter5";
        EXPECT_EQ(pair.performer.seal(channel, 5, frame), protocolVector("envelope_performer" + suffix));
        EXPECT_EQ(pair.performer.open(kChannelAny, protocolVector("envelope_producer" + suffix)), 0);
        EXPECT_EQ(pair.performer.opened, frame);
        EXPECT_EQ(pair.performer.session.opened_on[channel], 1U);
    }
}

TEST(Sealing, RefusesAHandshakeThatWasTamperedWith) {
    const struct {
        const char* what;
        int number;
        std::size_t byte;
        int expected;
    } cases[] = {
        {"commitment", 1, 10, kSealNotAuthentic},
        {"message number", 2, 0, kSealMalformed},
        {"version", 2, 1, kSealOtherVersion},
        {"role", 2, 2, kSealMalformed},
        {"producer's key", 2, 4, kSealNotAuthentic},
        {"proof", 2, 67, kSealNotAuthentic},
        {"revealed key", 3, 4, kSealNotAuthentic},
        {"performer's confirmation", 3, 40, kSealNotAuthentic},
        {"producer's confirmation", 4, 35, kSealNotAuthentic},
    };
    for (const auto& c : cases) {
        Pair pair;
        const auto alter = [&c](int number, Bytes& message) {
            if (number == c.number) message[c.byte] ^= 3;
        };
        EXPECT_EQ(pair.shakeHands(alter), c.expected) << c.what;
        EXPECT_FALSE(pair.performer.session.active) << c.what;
    }
    EXPECT_EQ(Pair().shakeHands([](int, Bytes& message) { message.pop_back(); }), kSealMalformed);
}

TEST(Sealing, FailsOnAnotherRoomSecretAndKeepsNoKey) {
    Pair pair{.producer = {SealRole::producer, "producer_private", SealKey{9}}};
    EXPECT_EQ(pair.shakeHands(), kSealNotAuthentic);
    EXPECT_EQ(pair.performer.handshake.state, HandshakeState::failed);
    EXPECT_EQ(pair.performer.handshake.room_secret, SealKey{});
    pair.performer.step(protocolVector("m2"));
    EXPECT_EQ(pair.performer.result, kSealWrongState);
}

TEST(Sealing, AcceptsEachCounterOnce) {
    const struct {
        const char* what;
        int channel;
        std::uint64_t counter;
        int expected;
    } cases[] = {
        {"first of a stream", 0, 0, 0},
        {"again", 0, 0, kSealReplay},
        {"a gap", 0, 2, kSealGap},
        {"the next, after the refusals", 0, 1, 0},
        {"newest datagram", 2, 5000, 0},
        {"again", 2, 5000, kSealReplay},
        {"oldest allowed", 2, 905, 0},
        {"too old", 2, 904, kSealTooOld},
        {"on the bit that the oldest used", 2, 905 + 4160, 0},
        {"still remembered", 2, 5000, kSealReplay},
        {"a long jump", 2, 5000 + 3 * 4160 + 1, 0},
        {"on a bit from before the jump", 2, 5000 + 3 * 4160, 0},
    };
    Pair pair;
    pair.shakeHands();
    for (const auto& c : cases) EXPECT_EQ(pair.deliver(c.channel, c.counter), c.expected) << c.what;
}

TEST(Sealing, RefusesReflectedAndAlteredEnvelopes) {
    Pair pair;
    pair.shakeHands();
    const Bytes envelope = pair.performer.seal(kChannelDatagram, 0, protocolVector("frame"));
    EXPECT_EQ(pair.performer.open(kChannelAny, envelope), kSealNotAuthentic);
    EXPECT_EQ(pair.producer.open(kChannelMain, envelope), kSealNotAuthentic);
    for (std::size_t bit = 0; bit < 8 * envelope.size(); ++bit) {
        Bytes altered = envelope;
        altered[bit / 8] ^= 1 << bit % 8;
        const int result = pair.producer.open(kChannelAny, altered);
        EXPECT_TRUE(result == kSealNotAuthentic || result == kSealMalformed) << bit;
    }
    EXPECT_EQ(pair.producer.open(kChannelAny, envelope), 0);
}

TEST(Sealing, SealsOnlyWhatFitsAnEnvelope) {
    Pair pair;
    pair.shakeHands();
    Side& side = pair.performer;
    EXPECT_EQ(pair.producer.open(0, side.seal(0, 0, test::frameOf(FrameType::control, 1048550))), 0);
    side.seal(0, 1, test::frameOf(FrameType::control, 1048551));
    EXPECT_EQ(side.result, kSealMalformed);
    side.seal(0, 1, test::frameOf(FrameType::sealed, 30));
    EXPECT_EQ(side.result, kSealMalformed);
    side.seal(0, UINT64_MAX, protocolVector("frame"));
    EXPECT_EQ(side.result, kSealCounterExhausted);
}

} // namespace
} // namespace zv
