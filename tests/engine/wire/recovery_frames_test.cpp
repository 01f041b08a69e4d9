#include "engine/wire/recovery_frames.h"

#include "engine/wire/wire_bytes.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

const std::string kSessionKey = "0100000000000000 0200000000000000";

TEST(RecoveryFrames, RangesAscendAndNeverTouch) {
    const struct {
        const char* what;
        std::string countAndRanges;
        int expected;
    } cases[] = {
        {"none", "00000000 00000000", 0},
        {"apart", "02000000 00000000 0a00000000000000 1400000000000000 1500000000000000 1e00000000000000", 0},
        {"touching", "02000000 00000000 0a00000000000000 1400000000000000 1400000000000000 1e00000000000000", -1},
        {"empty range", "01000000 00000000 0500000000000000 0500000000000000", -1},
        {"cut short", "01000000 00000000 0500000000000000", -1},
    };
    for (const auto& c : cases) {
        const WireBytes payload = wireBytes(kSessionKey + "07000000 e0010000" + c.countAndRanges);
        zv_tagset set;
        ASSERT_EQ(zv_dec_ack({.type = FrameType::ack, .payload = payload}, set), c.expected) << c.what;
        if (c.expected != 0) continue;
        EXPECT_EQ(payloadOf(encoded([&](ByteSpan out) { return zv_enc_tagset(out, FrameType::rsnone, 0, set); })),
                  payload);
        EXPECT_EQ(zv_dec_ack({.type = FrameType::rsreq, .payload = payload}, set), -1);
    }
}

TEST(RecoveryFrames, MarkIsOneOfItsParts) {
    const std::string head = kSessionKey + "07000000 00000000 00000000 00000000 6400000000000000";
    const WireBytes last = wireBytes(head + "01000000 02000000");
    const WireBytes beyond = wireBytes(head + "02000000 02000000");
    zv_mark_msg mark;
    EXPECT_EQ(zv_dec_mark({.type = FrameType::mark, .payload = last}, mark), 0);
    EXPECT_EQ(mark.horizon, 100U);
    EXPECT_EQ(zv_dec_mark({.type = FrameType::mark, .payload = beyond}, mark), -1);
}

TEST(RecoveryFrames, MonoResendCarriesTheLeftChannel) {
    const std::array<float, 4> samples = {1, 1, -2, -2};
    const zv_rsdata_msg data{.session = 1, .t0 = 2, .firstTag = 3, .samples = samples, .mono = true};
    EXPECT_EQ(payloadOf(encoded([&](ByteSpan out) { return zv_enc_rsdata(out, 0, data); })),
              wireBytes(kSessionKey + "0300000000000000 02000000 01000000 0000803f 000000c0"));
}

TEST(RecoveryFrames, InventoryHoldsAtMost32Entries) {
    zv_binv_msg inventory{.conversions = 11, .count = 40};
    const auto write = [&](ByteSpan out) { return zv_enc_binv(out, 0, inventory); };
    EXPECT_EQ(payloadOf(encoded(write)).size(), 3368U);
    inventory.conversions = 10;
    EXPECT_EQ(payloadOf(encoded(write)).size(), 40U + 32 * 96);
}

} // namespace
} // namespace zv
