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
