#include "engine/dsp/minus_receiver.h"

#include "engine/dsp/opus_codec.h"
#include "support/audio/signals.h"

#include <gmock/gmock.h>

#include <map>
#include <numbers>

namespace zv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// A tone sent as an Opus stream, and what the receiver made of it.
struct OpusRig {
    static constexpr std::uint64_t kStart = 1'000'000;
    static constexpr double kHertz = 997;

    OpusRig(std::uint32_t sessionRate, double seconds) : rate(sessionRate) {
        zv_mop_rx_init(receiver, &codec);
        const auto frames = static_cast<std::size_t>(seconds * rate);
        const Samples signal = tone(kHertz, 0.5, rate, frames);
        codec.newEncoder(rate)->push(interleaved(signal, signal), [this](ByteView packet, std::uint32_t) {
            packets.emplace_back(packet.begin(), packet.end());
        });
    }

    Bytes block(std::uint32_t first, std::size_t count, std::uint32_t stream = 1) const {
        return packOpusBlock({stream, kStart, first}, std::span(packets).subspan(first, count));
    }

    int deliver(const Bytes& packed, const MinusConsumer& consumer) {
        return zv_mop_rx_block(receiver, rate, {.index = kStart, .codec = ZV_CODEC_OPUS, .packed = packed}, consumer);
    }

    int deliver(const Bytes& packed, zv_audio_msg message = {.index = kStart, .codec = ZV_CODEC_OPUS}) {
        message.packed = packed;
        return zv_mop_rx_block(receiver, rate, message, [this](const zv_audio_msg& piece) {
            if (!firstIndex) firstIndex = piece.index;
            EXPECT_EQ(piece.index, *firstIndex + heard.size());
            if (piece.flags & kAudioFlagGap) concealedFrames += piece.frames;
            ByteReader audio(piece.pcm);
            ByteReader click(piece.click);
            for (std::uint32_t i = 0; i < piece.frames; ++i) {
                heard.push_back(audio.f32());
                audio.f32();
                if (const std::int16_t sample = click.i16()) clicks[piece.index + i] = sample;
            }
        });
    }

    /// In frames, from the phase of the tone. A decoder that joins in mid-stream takes a while to reach its level.
    double misplacement() const {
        const std::size_t settled = heard.size() / 2;
        const auto measured = toneIn(std::span(heard).subspan(settled), kHertz, rate, *firstIndex - kStart + settled);
        EXPECT_NEAR(std::abs(measured), 0.5, 0.02);
        return std::arg(measured) / (2 * std::numbers::pi * kHertz) * rate;
    }

    std::uint32_t rate;
    zv_mcodec codec = zv_mcodec_opus();
    zv_mop_rx receiver;
    std::vector<Bytes> packets;
    std::optional<std::uint64_t> firstIndex;
    Samples heard;
    std::size_t concealedFrames = 0;
    std::map<std::uint64_t, std::int16_t> clicks;
};

TEST(MinusReceiver, EmitsEachFrameAtItsExactIndexAtEveryRateAlsoAfterALongGap) {
    EXPECT_EQ(zv_opus_plan(48000, 48000, 120)->delayFrames, 120U);
    EXPECT_FALSE(zv_opus_plan(32000, 48000, 120));
    for (const std::uint32_t rate : kCardRateCodes) {
        SCOPED_TRACE(rate);
        OpusRig rig(rate, 1.6);
        ASSERT_EQ(rig.deliver(rig.block(0, 100)), 0);
        EXPECT_EQ(rig.firstIndex, rig.kStart);
        EXPECT_NEAR(rig.misplacement(), 0, 0.1);

        // Packet 501 begins on a whole frame only at 48 and 96 kHz.
        rig.firstIndex.reset();
        rig.heard.clear();
        ASSERT_EQ(rig.deliver(rig.block(501, 100)), 0);
        const std::uint32_t skipped = rate == 44100 ? 3 : rate == 88200 ? 1 : 0;
        EXPECT_EQ(rig.receiver.counters.failedResyncs, skipped);
        EXPECT_EQ(rig.firstIndex, rig.kStart + (501 + skipped) * rate / 400);
        EXPECT_NEAR(rig.misplacement(), 0, 0.1);
    }
}

TEST(MinusReceiver, ConcealsALossIgnoresARepeatAndKeepsTheClickOnItsFrame) {
    OpusRig rig(48000, 0.1);
    std::vector<std::int16_t> click(960);
    click[900] = 1234; // Within the codec's delay of the block's end, so it comes out with the next audio.
    rig.deliver(rig.block(0, 8),
                {.index = rig.kStart, .frames = 960, .click = asBytes(std::span(click)), .codec = ZV_CODEC_OPUS});
    EXPECT_THAT(rig.clicks, testing::IsEmpty());
    rig.deliver(rig.block(10, 5));
    rig.deliver(rig.block(10, 5));
    EXPECT_EQ(rig.heard.size(), 14U * 120);
    EXPECT_EQ(rig.concealedFrames, 240U);
    EXPECT_EQ(rig.receiver.counters.packetsBehind, 5U);
    EXPECT_THAT(rig.clicks, testing::ElementsAre(std::pair(rig.kStart + 900, 1234)));
}

/// A piece as the receiver handed it over: where it goes, whether it was made up, and its left channel.
struct Piece {
    std::uint64_t index = 0;
    bool concealed = false;
    std::vector<float> left;
    [[nodiscard]] std::uint64_t end() const { return index + left.size(); }
};

MinusConsumer keepInto(std::vector<Piece>& pieces) {
    return [&pieces](const zv_audio_msg& piece) {
        Piece& kept = pieces.emplace_back(piece.index, (piece.flags & kAudioFlagGap) != 0);
        ByteReader audio(piece.pcm);
        for (std::uint32_t i = 0; i < piece.frames; ++i, audio.f32()) kept.left.push_back(audio.f32());
    };
}

/// The stream's first block, overtaken by the next: its packets were concealed, and when they come after all they
/// are decoded at their place as the stream's first, while the stream's decoder goes on from where it was.
TEST(MinusReceiver, DecodesTheStreamsFirstPacketsWhenTheyComeAfterTheNextAtEveryRate) {
    for (const std::uint32_t rate : kCardRateCodes) {
        SCOPED_TRACE(rate);
        OpusRig inOrder(rate, 0.05);
        ASSERT_EQ(inOrder.deliver(inOrder.block(0, 8)), 0);
        OpusRig rig(rate, 0.05);
        std::vector<Piece> pieces;
        const MinusConsumer keep = keepInto(pieces);
        ASSERT_EQ(rig.deliver(rig.block(4, 4), keep), 0);
        const auto firstDecoded = std::ranges::find(pieces, false, &Piece::concealed);
        ASSERT_NE(firstDecoded, pieces.end());
        const std::uint64_t leadEnd = firstDecoded->index;
        const std::uint64_t decodedEnd = pieces.back().end();

        pieces.clear();
        ASSERT_EQ(rig.deliver(rig.block(0, 4), keep), 0);
        ASSERT_EQ(rig.deliver(rig.block(0, 4), keep), 0);
        EXPECT_EQ(rig.receiver.counters.packetsBehind, 4U) << "the repeat";
        std::vector<float> lead;
        for (const Piece& piece : pieces) {
            EXPECT_FALSE(piece.concealed);
            EXPECT_EQ(piece.index, rig.kStart + lead.size());
            lead.insert(lead.end(), piece.left.begin(), piece.left.end());
        }
        EXPECT_EQ(rig.kStart + lead.size(), leadEnd);
        EXPECT_TRUE(std::ranges::equal(lead, std::span(inOrder.heard).first(lead.size())));

        pieces.clear();
        ASSERT_EQ(rig.deliver(rig.block(8, 1), keep), 0);
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.front().index, decodedEnd);
    }
}

/// Of the concealed first packets, only those that come in turn from the stream's first are decoded: a decoder given
/// a packet out of its turn would put that packet's audio where an earlier one's belongs.
TEST(MinusReceiver, DecodesTheConcealedFirstPacketsOnlyInTurnFromTheFirst) {
    const struct {
        const char* what;
        std::vector<std::uint32_t> firstPackets; ///< Of blocks of four that come after the block of packets 8 to 11.
        std::uint32_t decoded;                   ///< Packets from the stream's first that give their audio.
        std::uint64_t behind;
    } cases[] = {
        {"in turn", {0, 4}, 8, 0},
        {"the second before the first", {4, 0}, 4, 4},
        {"the first lost for good", {4}, 0, 4},
    };
    for (const std::uint32_t rate : kCardRateCodes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.what);
            OpusRig inOrder(rate, 0.05);
            ASSERT_EQ(inOrder.deliver(inOrder.block(0, c.decoded)), 0);
            OpusRig rig(rate, 0.05);
            std::vector<Piece> pieces;
            ASSERT_EQ(rig.deliver(rig.block(8, 4), keepInto(pieces)), 0);
            pieces.clear();
            for (const std::uint32_t first : c.firstPackets) {
                ASSERT_EQ(rig.deliver(rig.block(first, 4), keepInto(pieces)), 0);
            }
            std::vector<float> lead;
            for (const Piece& piece : pieces) {
                EXPECT_FALSE(piece.concealed);
                EXPECT_EQ(piece.index, rig.kStart + lead.size());
                lead.insert(lead.end(), piece.left.begin(), piece.left.end());
            }
            EXPECT_TRUE(std::ranges::equal(lead, inOrder.heard));
            EXPECT_EQ(rig.receiver.counters.packetsBehind, c.behind);
        }
    }
}

/// Blocks of silent clicks before the first sound, the staging ring wrapping long after it, and a new session whose
/// indices start again where the old one played a click: each frame's click is what its own block said.
TEST(MinusReceiver, PlaysEachClickFromItsOwnBlockBeforeTheFirstSoundAndAfterASessionRestarts) {
    constexpr std::uint32_t kPackets = 8;
    constexpr std::uint32_t kFrames = kPackets * 120;
    OpusRig rig(48000, 0.5);
    const std::vector<std::int16_t> silence(kFrames);
    const auto deliver = [&](std::uint32_t block, std::span<const std::int16_t> click, std::uint32_t stream = 1) {
        const zv_audio_msg message{
            .index = rig.kStart + block * kFrames, .frames = kFrames, .click = asBytes(click), .codec = ZV_CODEC_OPUS};
        ASSERT_EQ(rig.deliver(rig.block(block * kPackets, kPackets, stream), message), 0);
    };
    deliver(0, {}); // Without a click part.
    deliver(1, {});
    deliver(2, silence);
    deliver(3, silence);
    EXPECT_THAT(rig.clicks, testing::IsEmpty());

    std::vector<std::int16_t> sounds(kFrames);
    sounds[100] = 777;
    sounds[kFrames - 1] = -5; // Comes out with the next block's audio.
    deliver(4, sounds);
    // Well past the ring's 8,192 slots, so that every slot of the sounds is taken by a later frame.
    for (std::uint32_t block = 5; block < 20; ++block) deliver(block, silence);
    EXPECT_THAT(rig.clicks, testing::ElementsAre(std::pair(rig.kStart + 4 * kFrames + 100, 777),
                                                 std::pair(rig.kStart + 5 * kFrames - 1, -5)));

    // A new session: the same indices again, with a silent click this time.
    zv_mop_rx_reset(rig.receiver);
    rig.clicks.clear();
    rig.heard.clear();
    rig.firstIndex.reset();
    for (std::uint32_t block = 0; block < 6; ++block) deliver(block, silence, 2);
    EXPECT_EQ(rig.heard.size(), 6 * kFrames - 120);
    EXPECT_THAT(rig.clicks, testing::IsEmpty());
}

TEST(MinusReceiver, RefusesDamagedBlocksAndGoesOn) {
    OpusRig rig(48000, 0.1);
    ASSERT_EQ(rig.deliver(rig.block(0, 2)), 0);
    const Bytes good = rig.block(2, 2);
    Bytes tooLong = good;
    tooLong.push_back(0);
    const std::vector<Bytes> emptyPacket(1);
    for (const Bytes& damaged :
         {tooLong, Bytes(good.begin(), good.end() - 1), Bytes(19), packOpusBlock({1, rig.kStart, 2}, emptyPacket),
          packOpusBlock({1, rig.kStart - 1, 2}, {}), packOpusBlock({2, rig.kStart + 1, 0}, {})}) {
        EXPECT_EQ(rig.deliver(damaged), -1);
    }
    EXPECT_EQ(rig.deliver(good, {.index = rig.kStart, .codec = ZV_CODEC_LLC}), -1);
    EXPECT_EQ(rig.receiver.counters.damagedBlocks, 7U);
    EXPECT_EQ(rig.deliver(good), 0);
    EXPECT_EQ(rig.heard.size(), 3U * 120);
}

TEST(MinusReceiver, AStreamThatCannotBeFollowedStaysDeadUntilANewOneOpens) {
    OpusRig rig(48000, 1.1);
    rig.codec.seek = nullptr;
    EXPECT_EQ(rig.deliver(rig.block(401, 2)), 0);
    EXPECT_EQ(rig.deliver(rig.block(0, 2)), 0);
    EXPECT_EQ(rig.receiver.counters.deadStreams, 1U);
    EXPECT_THAT(rig.heard, testing::IsEmpty());
    EXPECT_EQ(rig.deliver(rig.block(400, 1, 2)), 0);
    EXPECT_EQ(rig.receiver.counters.packetsConcealed, 400U);
}

} // namespace
} // namespace zv::test
