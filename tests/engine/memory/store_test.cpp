#include "engine/memory/store.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

namespace zv::memory {
namespace {

constexpr std::int64_t kRate = 48'000;
constexpr std::int64_t kXf = 480;

std::vector<Frame> constant(float value, std::int64_t frames) {
    return std::vector<Frame>(asSize(frames), Frame{value, value});
}

class Store : public testing::Test {
protected:
    void put(Place place, SegmentId segment, float value, std::int64_t frames, std::int64_t lag = 0) {
        store->reel.segments.seg_reg(segment, lag, 0, true);
        zv_mem_put(*store, place, segment, constant(value, frames));
    }

    std::vector<Frame> read(Place place, std::int64_t frames) {
        std::vector<Frame> out(asSize(frames));
        out.resize(asSize(zv_mem_read(*store, place, out)));
        return out;
    }

    /// Plays a live track of 1 with one gap, in blocks of 128.
    std::vector<Frame> play(const zv_mem_lk& view, Index gapFrom, Index gapTo) {
        constexpr Index kStart = 20'000;
        std::vector<Frame> out = constant(1, kRate);
        std::vector<std::uint8_t> missing(out.size());
        std::fill(out.begin() + gapFrom, out.begin() + gapTo, Frame());
        std::fill(missing.begin() + gapFrom, missing.begin() + gapTo, 1);
        for (Index index = kStart; index + 128 + kXf < kRate; index += 128) {
            zv_mem_rt(*store, view, index, std::span(out).subspan(asSize(index), 128),
                      std::span(missing).subspan(asSize(index), 128 + kXf));
        }
        EXPECT_TRUE(zv_mem_ev_pop(*store, event));
        return out;
    }

    static float largestStep(const std::vector<Frame>& frames) {
        float largest = 0;
        for (std::size_t i = 1; i < frames.size(); ++i)
            largest = std::max(largest, std::abs(frames[i].left - frames[i - 1].left));
        return largest;
    }

    std::unique_ptr<zv_mem> store = zv_mem_new(zv_mem_par_default(kRate));
    const zv_mem_lk locked{.level = 2, .lag = 0, .hopIndex = 25'000, .playing = true};
    zv_mem_ev event;
};

constexpr float kSmooth = 0.01F;

TEST_F(Store, CrossfadesEverySeamOfAPatchworkHoweverItIsRead) {
    put(0, 1, 0, 20'000);
    put(5000, 2, 1, 5000);
    EXPECT_LT(largestStep(read(0, 20'000)), kSmooth) << "while the run is still open";
    put(10'000, 3, 0.5F, 2000); // begins at a seam
    put(3000, 4, -1, 2000);     // ends at a seam
    put(14'000, 5, 1, 2000);
    put(13'900, 6, 0.5F, 2200); // just covers two seams
    zv_mem_pump(*store, true);

    const std::vector<Frame> whole = read(0, 30'000);
    ASSERT_EQ(whole.size(), 20'000U);
    EXPECT_LT(largestStep(whole), kSmooth);
    for (const auto& [place, value] :
         {std::pair{3000U, 0.0F}, {4000U, -1.0F}, {7000U, 1.0F}, {11'000U, 0.5F}, {19'000U, 0.0F}})
        EXPECT_EQ(whole[place].left, value) << place;
    for (Place place = 0; place < 20'000; place += 100)
        ASSERT_EQ(read(place, 100).back().left, whole[asSize(place + 99)].left) << place;
}

TEST_F(Store, CutsASeamWhoseSidesHaveDriftedApart) {
    put(0, 1, 0, 9000);
    put(1000, 2, 1, 1000, 960);
    put(5000, 3, 1, 1000, 961);
    EXPECT_EQ(read(0, 9000).size(), 5000U);
}

TEST_F(Store, JoinsLineagesUnlessThatWouldAlignOnePassInTwoWays) {
    Segments& segments = store->reel.segments;
    segments.seg_reg(1, 0, 0, true);
    segments.seg_reg(2, 10, 0, true); // the same pass, aligned anew
    segments.seg_reg(3, 10'000, 0, true);
    segments.seg_reg(4, 10'001, 0, true); // the same pass and alignment as 3
    const Lineage first = segments.lin_of(1);
    const Lineage second = segments.lin_of(2);
    ASSERT_NE(first, second);
    ASSERT_TRUE(segments.same_pass(1, 2));

    EXPECT_FALSE(segments.join(2, first));
    EXPECT_EQ(segments.lin_of(2), second);
    EXPECT_TRUE(segments.join(3, first));
    EXPECT_EQ(segments.lin_of(4), first);
    EXPECT_FALSE(segments.join(2, first)) << "nor after the lineage has grown";
}

/// Whether some segment of `first` and some of `second` share a pass at lags more than 2 frames apart, asked of
/// every pair of the segments registered.
bool contradictAmong(const Segments& segments, const std::map<SegmentId, std::int64_t>& lags, Lineage first,
                     Lineage second) {
    for (const auto& [one, oneLag] : lags) {
        if (segments.lin_of(one) != first) continue;
        for (const auto& [other, otherLag] : lags) {
            if (segments.lin_of(other) == second && segments.same_pass(one, other) && std::abs(oneLag - otherLag) > 2)
                return true;
        }
    }
    return false;
}

TEST(Segments, RefusesToJoinExactlyTheLineagesThatAlignOnePassInTwoWays) {
    constexpr std::array<std::int64_t, 11> kLagSteps = {0, 1, 2, 3, -2, -3, 40, 100, 101, -101, 5000};
    int refused = 0;
    int joined = 0;
    for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U}) {
        Counters counters;
        Anchors anchors(counters);
        Segments segments(100, anchors, counters);
        std::map<SegmentId, std::int64_t> lags;
        std::mt19937 random(seed);
        const auto pick = [&random](auto size) {
            return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
        };
        std::int64_t lag = 0;
        SegmentId last = 0;
        for (int step = 0; step < 600; ++step) {
            const auto id = static_cast<SegmentId>(1 + pick(300));
            lag += kLagSteps.at(pick(kLagSteps.size()));
            if (id == last) continue; // the same segment goes on
            segments.seg_reg(id, lag, 0, true);
            lags[id] = lag;
            last = id;
            if (step % 3 != 0) continue;
            const auto base = static_cast<SegmentId>(1 + pick(300));
            const Lineage into = segments.lin_of(std::next(lags.begin(), static_cast<long>(pick(lags.size())))->first);
            const Lineage own = segments.lin_of(base);
            const bool contradicts = isKnown(own) && own != into && contradictAmong(segments, lags, own, into);
            ASSERT_EQ(segments.join(base, into), !contradicts) << "seed " << seed << ", step " << step;
            (contradicts ? refused : joined) += isKnown(own) && own != into ? 1 : 0;
        }
    }
    EXPECT_GT(refused, 50);
    EXPECT_GT(joined, 50);
}

TEST_F(Store, ParksAnUnconfirmedPassAndLaysItOnTheTapeOnceConfirmed) {
    put(0, 1, 0.25F, 5000);
    zv_mem_set_where(*store, [](Index index) { return Location{index - 100'000, 2}; });
    zv_mem_live(*store, 100'000, constant(1, 8000));
    zv_mem_pump(*store, true);
    EXPECT_EQ(read(2000, 1).at(0).left, 0.25F);
    EXPECT_EQ(read(7000, 1).at(0).left, 1);

    zv_mem_seg_confirm(*store, 2);
    zv_mem_wgain(*store, 2, 100'000, 2);
    zv_mem_pump(*store, true);
    EXPECT_EQ(read(2000, 1).at(0).left, 0.5F);
    EXPECT_EQ(zv_mem_stat_get(*store).copiedBackFrames, 5000U);
}

TEST_F(Store, KeepsFramesBehindAJumpOffTheTape) {
    zv_mem_set_where(*store, [](Index index) { return Location{index, 1}; });
    zv_mem_live(*store, 0, constant(1, 10'000));
    for (Index jump = 1000; jump <= 9000; jump += 1000) zv_mem_jump(*store, jump);
    EXPECT_EQ(zv_mem_pump(*store, true), 1000);
    EXPECT_EQ(zv_mem_stat_get(*store).jumpWindowFrames, 1000U) << "behind the jump that the ninth pushed out";
    EXPECT_EQ(zv_mem_stat_get(*store).jumpSpanFrames, 8000U);
}

TEST_F(Store, ReusesItsOldestPageWhenRamRunsShort) {
    static std::uint64_t available;
    available = 1'000'000'000;
    store = zv_mem_new({.rate = kRate, .availableBytes = [] { return available; }});
    put(0, 1, 1, 2 * kPageFrames);
    available = 1;
    put(2 * kPageFrames, 1, 1, kPageFrames);
    EXPECT_TRUE(zv_mem_fused(*store));
    EXPECT_EQ(read(0, 10).size(), 0U);
    EXPECT_EQ(read(kPageFrames, 2 * kPageFrames).size(), 2U * kPageFrames);

    put(kLargestPosition, 1, 1, 10);
    EXPECT_EQ(zv_mem_stat_get(*store).outOfRangeFrames, 10U);
}

TEST_F(Store, FadesIntoMemoryBeforeAGapAndOutAfterTheLiveTrackHasHeld) {
    put(0, 1, 0.5F, kRate);
    const std::vector<Frame> out = play(locked, 30'000, 30'001);
    EXPECT_LT(largestStep(out), kSmooth);
    for (const auto& [index, value] :
         {std::pair{29'520U, 1.0F}, {29'760U, 0.75F}, {30'000U, 0.5F}, {32'399U, 0.5F}, {32'880U, 1.0F}})
        EXPECT_NEAR(out[index].left, value, 1e-6) << index;
    EXPECT_EQ(std::tuple(event.gapStart, event.filledFrames, event.end),
              std::tuple(30'000, 1, zv_mem_ev::End::liveReturned));
}

TEST_F(Store, FadesOutWhereMemoryEndsAndFadesTheLiveTrackInAgain) {
    put(0, 1, 0.5F, 32'000);
    zv_mem_lk view = locked;
    view.gains = BandGains{2, 1, 1, 1};
    const std::vector<Frame> out = play(view, 30'000, 36'000);
    EXPECT_LT(largestStep(out), kSmooth);
    EXPECT_NEAR(out[31'000].left, 1, 1e-3) << "the lowest band's gain";
    EXPECT_EQ(out[34'000].left, 0);
    EXPECT_EQ(std::pair(event.filledFrames, event.end), std::pair(2000L, zv_mem_ev::End::coverageRanOut));
}

TEST_F(Store, SaysWhyItCouldNotFillAGap) {
    using enum zv_mem_ev::Reason;
    put(0, 1, 0.5F, 29'000);
    put(29'000, 2, 0.5F, 10'000, 100'000);
    const std::pair<zv_mem_lk, zv_mem_ev::Reason> cases[] = {
        {{}, noLock},
        {{.lag = 0}, levelZero},
        {{.level = 2, .lag = 50'000, .hopIndex = 25'000, .playing = true}, notCovered},
        {{.level = 2, .lag = -9000, .hopIndex = 5000, .playing = true}, notFresh},
        {{.level = 2, .lag = -9000, .hopIndex = 25'000, .stopIndex = 30'100}, stopped},
        {locked, untrusted},
    };
    for (const auto& [view, reason] : cases) {
        EXPECT_EQ(play(view, 30'000, 30'100)[30'050].left, 0);
        EXPECT_EQ(std::pair(event.reason, event.gapFrames), std::pair(reason, 100L));
    }
}

} // namespace
} // namespace zv::memory
