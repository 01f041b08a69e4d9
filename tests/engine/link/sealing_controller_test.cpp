#include "engine/link/sealing_controller.h"

#include "support/link/relayed_pair.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::atMs;
using test::Bytes;

/// A controller on a connection that the test feeds by hand.
struct End {
    explicit End(SealRole role, const SealKey& key = test::kRoomKey) {
        zv_sealc_init(controller, role, &key, nullptr);
        zv_sealc_hyb(controller, true);
        zv_sealc_begin(controller, xc, atMs(0));
    }

    int step(double ms = 0) { return zv_sealc_step(controller, xc, atMs(ms), message); }

    int stepWith(End& peer) {
        zv_buf_put(xc.rx, peer.xc.tx.unread());
        zv_buf_clear(peer.xc.tx);
        return step();
    }

    Bytes seal(int channel, std::uint32_t seq) {
        Bytes envelope(kFrameHeaderBytes + kSealOverhead);
        std::size_t length = 0;
        zv_sealc_seal(controller, channel, test::frameOf(FrameType::ping, 0, seq), envelope, length);
        return envelope;
    }

    /// The sequence number of the next frame; else 0, or -1 for a broken stream.
    int next() {
        zv_frame frame;
        std::size_t length = 0;
        const int result = zv_net_next(xc, frame, length);
        if (result != 1) return result;
        zv_buf_consume(xc.rx, length);
        return static_cast<int>(frame.seq);
    }

    zv_xc xc;
    zv_sealc controller;
    std::string message;
};

struct SealingController : testing::Test {
    void shakeHands() {
        producer.stepWith(performer);
        performer.stepWith(producer);
        ASSERT_EQ(producer.stepWith(performer), 1);
        ASSERT_EQ(performer.stepWith(producer), 1);
    }

    End producer{SealRole::producer};
    End performer{SealRole::performer};
};

TEST_F(SealingController, KeepsEnvelopesThatOvertakeTheLastHandshakeMessage) {
    producer.stepWith(performer);
    performer.stepWith(producer);
    ASSERT_EQ(producer.stepWith(performer), 1);
    for (const std::uint32_t seq : {1, 2}) zv_buf_put(performer.xc.rx, producer.seal(kChannelDatagram, seq));
    zv_buf_put(producer.xc.tx, producer.seal(kChannelMain, 3));

    ASSERT_EQ(performer.stepWith(producer), 1);
    for (const int seq : {1, 2, 3, 0}) EXPECT_EQ(performer.next(), seq);
    EXPECT_EQ(zv_sealc_shown_code(performer.controller), producer.controller.session.check_code);
}

TEST_F(SealingController, SaysWhyAHandshakeFailed) {
    const struct {
        Bytes received;
        double ms;
        const char* text;
    } cases[] = {
        {test::frameOf(FrameType::stat, 8), 0, "открытый кадр (тип 6)"},
        {{'G', 'E', 'T'}, 0, "не кадр движка"},
        {test::frameOf(FrameType::handshake, 68), 0, "не по формату"},
        {{}, 3001, "не ответил"},
    };
    for (const auto& c : cases) {
        End end(SealRole::performer);
        EXPECT_EQ(end.step(3000), 0);
        zv_buf_put(end.xc.rx, c.received);
        EXPECT_EQ(end.step(c.ms), -1);
        EXPECT_NE(end.message.find(c.text), std::string::npos) << end.message;
        EXPECT_EQ(zv_sealc_shown_state(end.controller), ShownSealing::waiting);
    }
}

TEST_F(SealingController, KeepsShowingAWrongKey) {
    End stranger(SealRole::producer, SealKey{7});
    stranger.stepWith(performer);
    EXPECT_EQ(performer.stepWith(stranger), -1);
    EXPECT_EQ(performer.controller.last_failure, kSealNotAuthentic);

    zv_sealc_begin(performer.controller, performer.xc, atMs(0));
    shakeHands();
    EXPECT_EQ(zv_sealc_shown_state(performer.controller), ShownSealing::wrongKey);
}

TEST_F(SealingController, DropsForgeriesButEndsAtAGapInAStream) {
    shakeHands();
    zv_buf_put(performer.xc.rx, test::frameOf(FrameType::bye, 4, 9));
    zv_buf_put(performer.xc.rx_dg, test::frameOf(FrameType::bye, 4, 9));
    zv_buf_put(performer.xc.rx, producer.seal(kChannelSecond, 1));
    EXPECT_EQ(performer.next(), 1);
    EXPECT_EQ(performer.next(), 0);
    EXPECT_EQ(performer.controller.session.drops.notEnvelope, 2U);

    producer.seal(kChannelMain, 2);
    zv_buf_put(performer.xc.rx, producer.seal(kChannelMain, 3));
    EXPECT_EQ(performer.next(), -1);
}

TEST_F(SealingController, OpensLateDatagramsOfTheLastConnectionForAWhile) {
    shakeHands();
    const Bytes late = producer.seal(kChannelDatagram, 1);
    const Bytes tooLate = producer.seal(kChannelDatagram, 2);
    for (End* end : {&producer, &performer}) zv_sealc_begin(end->controller, end->xc, atMs(0));
    shakeHands();

    performer.controller.previous_expiry = UINT64_MAX;
    zv_buf_put(performer.xc.rx_dg, late);
    EXPECT_EQ(performer.next(), 1);
    performer.controller.previous_expiry = zv_now();
    zv_buf_put(performer.xc.rx_dg, tooLate);
    EXPECT_EQ(performer.next(), 0);
    EXPECT_EQ(performer.controller.session.drops.badTag, 1U);
}

TEST_F(SealingController, SealsAShortTailAndWithdrawsALongOne) {
    shakeHands();
    for (const std::size_t payloadBytes : {4, 300}) {
        const Bytes bye = test::frameOf(FrameType::bye, payloadBytes, 5);
        zv_buf_put(performer.xc.tx, bye);
        zv_sealc_tail(performer.controller, performer.xc.tx, bye.size());
        EXPECT_EQ(performer.xc.tx.size(), 20 + kSealOverhead);
        EXPECT_EQ(zv_sealc_poll(performer.controller, atMs(0)), payloadBytes == 300);
    }
    producer.stepWith(performer);
    EXPECT_EQ(producer.next(), 5);
}

} // namespace
} // namespace zv
