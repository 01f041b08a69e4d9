#include "engine/wire/session_frames.h"

#include "engine/wire/control_frame.h"
#include "engine/wire/wire_bytes.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

TEST(FrameParser, TellsWholeFramesFromShortAndBrokenOnes) {
    const struct {
        const char* what;
        const char* hex;
        int expected;
    } cases[] = {
        {"nothing", "", 0},
        {"part of the magic", "5a564e", 0},
        {"wrong first byte", "47", -1},
        {"payload missing", "5a564e4b 0100 0900 04000000 00000000 0000", 0},
        {"largest length", "5a564e4b 0100 0900 00001000 00000000", 0},
        {"too long", "5a564e4b 0100 0900 01001000 00000000", -1},
        {"unknown version and type", "5a564e4b 0700 6300 01000000 00000000 aa 5a", 1},
    };
    for (const auto& c : cases) {
        zv_frame frame;
        std::size_t consumed = 0;
        EXPECT_EQ(zv_parse(wireBytes(c.hex), frame, consumed), c.expected) << c.what;
        EXPECT_EQ(consumed, c.expected == 1 ? 17U : 0U) << c.what;
    }
}

TEST(SessionFrames, AreWrittenWholeOrNotAtAll) {
    EXPECT_EQ(encoded([](ByteSpan out) { return zv_enc_bye(out, 5, kByeNewEpoch); }),
              wireBytes("5a564e4b 0100 0900 04000000 05000000 01000000"));
    WireBytes tight(19);
    EXPECT_EQ(zv_enc_bye(tight, 5, kByeNewEpoch), 0U);
    EXPECT_EQ(tight, WireBytes(19));
}

TEST(SessionFrames, WelcomeReadsOnlyCompleteFields) {
    WireBytes payload = wireBytes("0900000000000000 80bb0000 0200 0200 e0010000 07000000 01000000"
                                  "04000000 08000000 60000000 0010000000000000");
    const struct {
        std::size_t bytes;
        std::uint32_t caps, jitter;
        std::uint64_t t0;
    } cases[] = {{28, 0, 0, 0}, {35, 0, 0, 0}, {36, 4, 0, 0}, {47, 4, 96, 0}, {48, 4, 96, 4096}};
    zv_welcome welcome;
    for (const auto& c : cases) {
        ASSERT_EQ(zv_dec_welcome({.payload = ByteView(payload).first(c.bytes)}, welcome), 0);
        EXPECT_EQ(std::tie(welcome.caps, welcome.jitterFrames, welcome.t0), std::tie(c.caps, c.jitter, c.t0));
    }
    EXPECT_EQ(zv_dec_welcome({.payload = ByteView(payload).first(27)}, welcome), -1);
    payload[14] = 1;
    EXPECT_EQ(zv_dec_welcome({.payload = payload}, welcome), -1);
}

TEST(SessionFrames, RejectNamesAPlausibleProjectRate) {
    EXPECT_EQ(zv_rf_reject_rate("card 44100, ZOLVANE 96000 Hz"), 96000U);
    for (const char* text : {"ZOLVANE 7999", "96000", "ZOLVANE 99999999999999999999"}) {
        EXPECT_FALSE(zv_rf_reject_rate(text)) << text;
    }
}

TEST(SessionFrames, StatMustHoldTheValuesThatItCounts) {
    WireBytes payload = wireBytes("02000000 01000000 2a00000000000000");
    zv_stat stat;
    stat.values.fill(9);
    ASSERT_EQ(zv_dec_stat({.payload = payload}, stat), 0);
    EXPECT_EQ(stat.values[0] + stat.values[1], 42U);
    payload[7] = 0x20;
    EXPECT_EQ(zv_dec_stat({.payload = payload}, stat), -1);

    const std::array<std::uint64_t, 2> sent = {5, 6};
    std::array<std::uint64_t, 3> extras{};
    const WireBytes frame = encoded([&](ByteSpan out) { return zv_enc_stat_x(out, 0, stat, sent); });
    EXPECT_EQ(zv_dec_stat_x(parsed(frame), extras), 2);
    EXPECT_EQ(extras[1], 6U);
}

TEST(ControlFrame, ChecksNameAndValue) {
    const zv_ctl_msg message{.op = 2, .origin = 1, .id = 9, .name = "mic", .kind = ControlKind::real, .real = 1.0};
    EXPECT_EQ(payloadOf(encoded([&](ByteSpan out) { return zv_enc_ctl(out, 0, message); })),
              wireBytes("02 01 01 03 09000000 08000000 6d6963 000000000000f03f"));

    const struct {
        const char* what;
        const char* hex;
        int expected;
    } cases[] = {
        {"flag", "01 00 02 01 00000000 01000000 61 01", 0},
        {"empty list", "01 00 06 01 00000000 00000000 61", 0},
        {"flag of 2", "01 00 02 01 00000000 01000000 61 02", -1},
        {"blank in the name", "01 00 00 01 00000000 00000000 20", -1},
        {"NaN", "01 00 01 01 00000000 08000000 61 000000000000f87f", -1},
        {"broken list", "01 00 06 01 00000000 04000000 61 00000000", -1},
        {"trailing byte", "01 00 00 01 00000000 00000000 61 00", -1},
        {"unknown op", "06 00 00 01 00000000 00000000 61", -1},
        {"unknown origin", "01 03 00 01 00000000 00000000 61", -1},
        {"unknown kind", "01 00 07 01 00000000 00000000 61", -1},
    };
    for (const auto& c : cases) {
        const WireBytes payload = wireBytes(c.hex);
        zv_ctl_msg read;
        EXPECT_EQ(zv_dec_ctl({.type = FrameType::control, .payload = payload}, read), c.expected) << c.what;
    }
}

} // namespace
} // namespace zv
