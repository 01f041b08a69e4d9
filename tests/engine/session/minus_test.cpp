#include "engine/session/core/performer_status.h"
#include "engine/session/rig_test.h"
#include "engine/wire/click_block.h"

namespace zv::test {
namespace {

class Minus : public WelcomedCore {
protected:
    Minus() {
        rig.receiveMinus(kT0, 1024);
        perf.session.refinement.reset();
    }

    const core::MinusCounters& counted = perf.reception.frames;
};

TEST_F(Minus, BlocksOutOfOrderAndTwicePlayAsSent) {
    for (const std::uint64_t offset : {3072, 1024, 1024, 2048}) rig.receiveMinus(kT0 + offset, 1024);
    rig.runCard(2 * kJ);
    EXPECT_TRUE(holdsTrack(assembledTake(rig), rig.track, {kT0, kT0 + 4096}));
    EXPECT_EQ(counted.filled, 2048U);
    EXPECT_EQ(counted.repeated, 1024U);
    EXPECT_TRUE(perf.reception.holes.holes().empty());
}

TEST_F(Minus, ALateBlockFillsOnlyWhatHasYetToPlay) {
    rig.receiveMinus(kT0 + 2048, 1024);
    rig.runCard(kJ + 1280);
    rig.receiveMinus(kT0 + 1024, 1024);
    rig.runCard(kJ);

    const std::uint64_t resumed = kT0 + 1024 + counted.late;
    EXPECT_GT(counted.late, 256U);
    EXPECT_EQ(counted.late + counted.filled, 1024U);
    EXPECT_TRUE(holdsTrack(assembledTake(rig), silence, {kT0 + 1024, resumed}));
    EXPECT_TRUE(holdsTrack(assembledTake(rig), rig.track, {resumed, kT0 + 3072}));
}

// What the card played as silence for want of the backing track is a gap in STAT, whether the frames came after the
// track's end or lay in a hole below it that no block filled in time.
TEST(MinusGapLog, InStatNamesTheHolesThatPlayedAsSilence) {
    const struct {
        const char* what;
        std::uint32_t fillFrames; ///< Of the hole [kT0 + 1024, kT0 + 2048), from its start, before it plays.
        std::vector<zv_range> gaps;
    } cases[] = {
        {"filled", 1024, {{kT0 + 3072, kT0 + 4096}}},
        {"never filled", 0, {{kT0 + 1024, kT0 + 2048}, {kT0 + 3072, kT0 + 4096}}},
        {"half filled", 512, {{kT0 + 1536, kT0 + 2048}, {kT0 + 3072, kT0 + 4096}}},
    };
    for (const auto& c : cases) {
        CoreRig fresh;
        fresh.receive(standin::welcomeFrame(CoreRig::plainWelcome()));
        fresh.receiveMinus(kT0, 1024);
        fresh.perf->session.refinement.reset();
        fresh.receiveMinus(kT0 + 2048, 1024);
        if (c.fillFrames > 0) fresh.receiveMinus(kT0 + 1024, c.fillFrames);
        // Past the track's end, so that the next block leaves a hole behind the frames that came too late; then a
        // STAT each second.
        fresh.runCard(kJ + 3584);
        fresh.receiveMinus(kT0 + 4096, 1024);
        fresh.runCard(3 * CoreRig::kRate);

        std::vector<zv_range> named;
        for (const zv_frame& frame : fresh.sent(FrameType::stat)) {
            std::array<std::uint64_t, performer_stat::firstListedGap + 16> extras{};
            ASSERT_GE(zv_dec_stat_x(frame, extras), static_cast<int>(extras.size())) << c.what;
            for (std::uint64_t gap = 0; gap < extras[performer_stat::gapsListed]; ++gap) {
                const std::uint64_t from = extras[performer_stat::firstListedGap + 2 * gap];
                named.push_back({from, from + extras[performer_stat::firstListedGap + 2 * gap + 1]});
            }
        }
        EXPECT_EQ(named, c.gaps) << c.what;
    }
}

TEST_F(Minus, IndicesOutOfReachAreDropped) {
    for (const std::uint64_t index : {kT0 + (1 << 20), std::uint64_t{1} << 62, UINT64_MAX - 5})
        rig.receiveMinus(index, 16);
    EXPECT_EQ(counted.far, 48U);
    EXPECT_EQ(perf.minus.end(), kT0 + 1024);
}

TEST_F(Minus, TheProducersClickSoundsAtAnyIndexAndStaysOutOfTheTake) {
    zv_welcome welcome = CoreRig::plainWelcome();
    welcome.codecs = ZV_CODEC_CLICK;
    rig.receive(standin::welcomeFrame(welcome));

    const std::vector<std::int16_t> sound(64, 20000);
    const zv_ckz_block click{.eventCount = 1, .events = {{{0, 600}}}, .piece = {{0, 64, 0, asBytes(std::span(sound))}}};
    std::array<std::uint8_t, kMaxClickBlockBytes> block{};
    const std::vector<float> quiet(2048);
    rig.receive(standin::minusFrame({.index = kT0 + 1024,
                                     .frames = 1024,
                                     .pcm = asBytes(std::span(quiet)),
                                     .click = ByteView(block).first(zv_ckz_write(block, click)),
                                     .clickIsBlock = true}));
    zv_perf_ear_start(perf, false);

    rig.runCard(kJ + 1100);
    int sounding = 0;
    for (int cycle = 0; cycle < 8; ++cycle) {
        rig.runCard(kCycle);
        sounding += std::ranges::count_if(rig.headphones, [](float sample) { return sample > 0.05F; });
    }
    EXPECT_EQ(sounding, 2 * 64);
    rig.runCard(1024);
    EXPECT_TRUE(holdsTrack(assembledTake(rig), silence, {kT0 + 1024, kT0 + 2048}));
}

TEST(ClickDictionary, RendersOnlyCompleteSoundsOfTheCurrentDictionary) {
    const std::vector<std::int16_t> half = {1, 2};
    const auto decoder = std::make_unique<zv_ckz_dec>();
    std::array<std::int16_t, 4> out{};
    const auto decode = [&](std::uint32_t dictionary, std::uint16_t firstSample) {
        const zv_ckz_block click{dictionary, 1, {{{3, -1}}}, {{3, 4, firstSample, asBytes(std::span(half))}}};
        std::array<std::uint8_t, kMaxClickBlockBytes> block{};
        return zv_ckz_dec_tail(*decoder, ByteView(block).first(zv_ckz_write(block, click)), out);
    };
    EXPECT_EQ(decode(1, 0), -1);
    EXPECT_EQ(decode(1, 0), -1) << "a repeated piece completes nothing";
    EXPECT_EQ(decode(1, 3), -1) << "a piece past the sound's end";
    EXPECT_EQ(decode(1, 2), 1);
    EXPECT_THAT(out, testing::ElementsAre(2, 1, 2, 0));
    EXPECT_EQ(decode(2, 2), -1);
}

/// A block's frames go into the track as the block holds them, whatever part of it is written, wherever the ring
/// ends and however short its samples or its click are; a frame that the block lacks keeps what its slot held.
TEST(MinusTrack, WritesEachFrameOfABlockAsTheBlockHoldsIt) {
    using Origin = core::MinusTrack::Origin;
    struct Case {
        std::int64_t blockIndex;
        std::uint32_t frames;
        std::int64_t skipped;
        std::int64_t written;
        std::size_t pcmBytes;
        std::size_t clickBytes;
    };
    constexpr std::int64_t kEnd = core::MinusTrack::kFrames;
    const std::vector<Case> cases = {
        {1000, 240, 0, 240, 240 * 8, 240 * 2},
        {1000, 240, 17, 200, 240 * 8, 0},
        {kEnd - 100, 240, 0, 240, 240 * 8, 240 * 2},
        {kEnd - 100, 240, 60, 180, 240 * 8, 240 * 2},
        {kEnd - 100, 240, 0, 240, 150 * 8 + 4, 90 * 2 + 1},
        {5 * kEnd - 7, 1024, 3, 1021, 1024 * 8, 1024 * 2},
        {2000, 240, 200, 40, 100 * 8, 300 * 2},
        {kEnd - 1, 2, 0, 2, 0, 2},
        {3000, 240, 10, 0, 240 * 8, 240 * 2},
    };
    const auto track = std::make_unique<core::MinusTrack>();
    ASSERT_TRUE(track->allocate());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.blockIndex + test.skipped);
        const auto sampleAt = [](std::int64_t index, int side, float base) {
            return base + static_cast<float>(index % 100'000) * 2 + static_cast<float>(side);
        };
        std::vector<float> before(test.frames * kStereo);
        std::vector<float> pcm(test.frames * kStereo);
        std::vector<std::int16_t> click(test.frames);
        for (std::uint32_t i = 0; i < test.frames; ++i) {
            for (int side = 0; side < 2; ++side) {
                before[i * kStereo + side] = -sampleAt(test.blockIndex + i, side, 0.5F);
                pcm[i * kStereo + side] = sampleAt(test.blockIndex + i, side, 0.25F);
            }
            click[i] = static_cast<std::int16_t>(1 + (test.blockIndex + i) % 30'000);
        }
        const std::int64_t from = test.blockIndex + test.skipped;
        const std::int64_t to = from + test.written;
        track->write({.index = static_cast<std::uint64_t>(test.blockIndex),
                      .frames = test.frames,
                      .pcm = asBytes(std::span(before)),
                      .click = asBytes(std::span(click))},
                     test.blockIndex, test.blockIndex + test.frames, Origin::substitute);
        const zv_audio_msg block{.index = static_cast<std::uint64_t>(test.blockIndex),
                                 .frames = test.frames,
                                 .pcm = asBytes(std::span(pcm)).first(test.pcmBytes),
                                 .click = asBytes(std::span(click)).first(test.clickBytes)};
        track->write(block, from, to, Origin::received);

        for (std::int64_t index = test.blockIndex; index < test.blockIndex + test.frames; ++index) {
            const auto at = static_cast<std::size_t>(index - test.blockIndex);
            const bool written = index >= from && index < to;
            const bool hasSamples = written && (at + 1) * kBytesPerAudioFrame <= test.pcmBytes;
            const bool hasClick = written && (at + 1) * kBytesPerClickSample <= test.clickBytes;
            const std::span<const float, kStereo> frame = track->frame(index);
            const float* expected = (hasSamples ? pcm : before).data() + at * kStereo;
            ASSERT_EQ(frame[0], expected[0]) << index;
            ASSERT_EQ(frame[1], expected[1]) << index;
            ASSERT_EQ(track->click(index), (written && !hasClick ? 0 : click[at]) / float{INT16_MAX}) << index;
            ASSERT_EQ(track->wasReceived(index), written) << index;
        }
    }
}

TEST(HoleList, SplitsAHoleWhileThereIsRoom) {
    core::HoleList list;
    for (core::MinusIndex from = 0; from < 6300; from += 100) list.add({from, from + 50});
    list.cover(10, 20, [](auto) {});
    list.cover(110, 120, [](auto) {});
    using Hole = core::HoleList::Hole;
    EXPECT_THAT(std::span(list.holes()).first(4),
                testing::ElementsAre(Hole{0, 10}, Hole{20, 50}, Hole{100, 110}, Hole{200, 250}));
}

TEST(MinusGapLog, ListsEightGapsSumsTheRestAndAdmitsAnOverflow) {
    const auto log = std::make_unique<core::MinusGapLog>();
    const auto miss = [&](std::uint64_t count) {
        for (std::uint64_t gap = 0; gap < count; ++gap) log->noteMissing({10 * gap, 10 * gap + 3});
        log->notePlaybackStopped();
        return log->takeReport();
    };
    const auto report = miss(10);
    EXPECT_EQ(report.frontier, 93);
    EXPECT_EQ(report.listed[7], (zv_range{70, 73}));
    EXPECT_EQ(report.furtherSpan, (zv_range{80, 93}));
    EXPECT_EQ(report.furtherFrames, 6U);
    EXPECT_EQ(miss(5000).frontier, -2);
}

} // namespace
} // namespace zv::test
