#include "engine/wire/audio_frames.h"

#include "engine/wire/click_block.h"
#include "engine/wire/part_joiner.h"
#include "engine/wire/wire_bytes.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using namespace test;
using testing::ElementsAreArray;

/// Two events, at 10 and 300, and a piece of one sample.
const WireBytes kClickBlock = wireBytes("07000000 02 01 00 0a000000 01 2c010000 00 6400 0000 0100 3412 1b00");

TEST(AudioFrames, TakeIsStampedAsItLeaves) {
    const std::array<float, 2> samples = {1.0F, -0.0F};
    const zv_audio_msg take{.index = 3, .frames = 1, .pcm = asBytes(std::span(samples))};
    WireBytes frame = encoded([&](ByteSpan out) { return zv_enc_audio(out, FrameType::take, 0, take); });
    stampTakeFrame(frame, 9, true);
    EXPECT_EQ(payloadOf(frame), wireBytes("0300000000000000 01000000 01000000 0900000000000000 0000803f 00000080"));
}

TEST(AudioFrames, ReaderRefusesInconsistentMinus) {
    const struct {
        const char* what;
        std::string afterIndex;
        int expected;
    } cases[] = {
        {"plain", "01000000 00000000 0000000000000000", 0},
        {"raw click", "01000000 02000000 0000000000000000 0100", 0},
        {"packed", "01000080 04000000 04000000 02000000 00000000 aabb", 0},
        {"no frames", "00000000 00000000", -1},
        {"click missing", "01000000 02000000 0000000000000000", -1},
        {"block bit alone", "01000000 08000000 0000000000000000", -1},
        {"block of a wrong length", "01000000 0a000000 0000000000000000 00000000 00 00 0900", -1},
        {"packed without the high bit", "01000000 04000000 04000000 02000000 00000000 aabb", -1},
        {"unknown codec", "01000080 04000000 05000000 02000000 00000000 aabb", -1},
        {"offset wraps", "01000080 04000000 04000000 02000000 ffffffff aabb", -1},
        {"larger than plain", "01000080 04000000 04000000 09000000 00000000 aabb", -1},
    };
    for (const auto& c : cases) {
        const WireBytes payload = wireBytes("0000000000000000" + c.afterIndex);
        zv_audio_msg message;
        EXPECT_EQ(zv_dec_audio({.type = FrameType::minus, .payload = payload}, message), c.expected) << c.what;
    }
}

TEST(AudioFrames, ALaterPartShiftsTheClickEventsAndDropsThePiece) {
    const WireBytes pcm(512 * kBytesPerAudioFrame);
    const zv_audio_msg minus{.index = 1000, .frames = 512, .pcm = pcm, .click = kClickBlock, .clickIsBlock = true};
    const auto frame =
        encoded([&](ByteSpan out) { return zv_enc_audio_part(out, FrameType::minus, 0, minus, 256, 9); });
    zv_audio_msg part;
    ASSERT_EQ(zv_dec_audio(parsed(frame), part), 0);
    EXPECT_EQ(part.index, 1256U);
    EXPECT_THAT(part.click, ElementsAreArray(wireBytes("07000000 02 00 00 0affffff 01 2c000000 1200")));
}

class PartJoiner : public testing::Test {
protected:
    /// Offers a third of a 57-byte block: 30 bytes of audio and the click block.
    int offer(std::uint64_t index, std::size_t third, std::uint32_t claimedTotal = 57) {
        const zv_audio_msg minus{.index = index,
                                 .frames = 64,
                                 .click = kClickBlock,
                                 .clickIsBlock = true,
                                 .codec = ZV_CODEC_OPUS,
                                 .packed = audio};
        const WireBytes frame =
            encoded([&](ByteSpan out) { return zv_enc_pack_part(out, FrameType::minus, 0, minus, third * 19, 19); });
        zv_audio_msg part;
        EXPECT_EQ(zv_dec_audio(parsed(frame), part), 0);
        part.total = claimedTotal;
        return zv_pjoin_add(joiner, FrameType::minus, part, whole);
    }

    const WireBytes audio = WireBytes(30, 0xAB);
    zv_pjoin joiner;
    zv_audio_msg whole;
};

TEST_F(PartJoiner, JoinsInAnyOrderWithDuplicates) {
    const std::array answers = {offer(0, 2), offer(0, 0), offer(0, 0), offer(0, 1, 58), offer(0, 1)};
    EXPECT_THAT(answers, testing::ElementsAre(0, 0, 0, -1, 1));
    EXPECT_THAT(whole.packed, ElementsAreArray(audio));
    EXPECT_THAT(whole.click, ElementsAreArray(kClickBlock));
}

TEST_F(PartJoiner, OnlyAStorablePartDisplacesTheOldestBlock) {
    for (std::uint64_t index = 0; index < 4; ++index) {
        offer(index, 0);
        offer(index, 1);
    }
    offer(4, 0);
    EXPECT_EQ(offer(5, 0, 10241), -1);
    EXPECT_EQ(offer(1, 2), 1);
    EXPECT_EQ(offer(0, 2), 0);
}

} // namespace
} // namespace zv
