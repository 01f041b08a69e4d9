#include "engine/util/range_set.h"

#include <bitset>
#include <gtest/gtest.h>
#include <random>

namespace zv {
namespace {

zv_rs fullSet() {
    zv_rs set;
    for (std::uint64_t i = 0; i < zv_rs::kCapacity; ++i) zv_rs_add(set, 10 * i, 10 * i + 5);
    return set;
}

TEST(RangeSet, AgreesWithASetOfSinglePositions) {
    constexpr std::uint64_t kPositions = 200;
    std::mt19937 random(1);
    zv_rs set;
    std::bitset<kPositions> model;
    for (int step = 0; step < 2000; ++step) {
        const std::uint64_t from = random() % kPositions;
        const zv_range range{from, std::min(from + random() % 20, kPositions)};
        const bool adds = random() % 2 == 0;
        adds ? void(zv_rs_add(set, range.from, range.to)) : zv_rs_cut(set, range.from, range.to);
        for (std::uint64_t position = range.from; position < range.to; ++position) model[position] = adds;
        if (step % 100 == 0) {
            zv_rs_keep(set, 50, kNoUpperBound);
            model = model >> 50 << 50;
        }

        ASSERT_EQ(zv_rs_total(set), model.count());
        ASSERT_EQ(set.count, static_cast<int>((model & ~(model << 1)).count())) << "touching ranges are one";
        for (const zv_range& held : set) ASSERT_TRUE(model[held.from] && model[held.to - 1]);
    }
}

TEST(RangeSet, SaysWhatAFullSetHadToGiveUp) {
    zv_rs set = fullSet();
    EXPECT_EQ(zv_rs_add(set, 6, 8), -1);
    EXPECT_EQ(zv_rs_add(set, 4, 6), 0);

    zv_rs source;
    zv_rs_add(source, 7, 8);
    zv_rs_add(source, 10, 12);
    EXPECT_EQ(zv_rs_union(set, source), -1) << "although its last range fitted";

    zv_rs_cut(set, 1, 2);
    EXPECT_FALSE(zv_rs_covers(set, 1270, 1275));
    EXPECT_EQ(set.overflow, 3);
}

TEST(RangeSet, TheGrowingKindMergesAndStopsAtItsLimit) {
    zv_rsg set;
    for (std::uint64_t i = 0; i < zv_rsg::kCapacity; ++i) ASSERT_EQ(zv_rsg_add(set, 3 * i, 3 * i + 1), 0);
    EXPECT_EQ(zv_rsg_add(set, 1'000'000, 1'000'001), -1);
    EXPECT_EQ(zv_rsg_add(set, 1, 6), 0);
    EXPECT_EQ(set.ranges.front(), (zv_range{0, 7}));
    EXPECT_EQ(zv_rsg_total(set), zv_rsg::kCapacity + 4);
}

// Ranges that ascend, added in one pass, give what adding them one at a time gives: the same ranges, the same count of
// what did not fit, and the first of those, over sets from empty to full.
TEST(RangeSet, TheGrowingKindTakesAscendingRangesInOnePassAsOneAtATime) {
    std::mt19937 random(2);
    const struct {
        const char* what;
        std::size_t held; ///< ranges added one at a time before, each of up to 12 in a slot of 20
        std::size_t added;
        std::uint64_t gap;     ///< the most between one added range and the next
        std::uint64_t longest; ///< the longest added range
        bool refuses;          ///< some of them do not fit
    } cases[] = {
        {"into an empty set", 0, 500, 50, 30, false},
        {"among a few, long ones bridging many", 40, 500, 2000, 4000, false},
        {"filling a set", zv_rsg::kCapacity - 100, 2000, 40, 3, true},
        {"into a full set", zv_rsg::kCapacity, 2000, 40, 3, true},
        {"into a full set, long ones bridging many", zv_rsg::kCapacity, 300, 2000, 3000, false},
    };
    for (const auto& c : cases) {
        zv_rsg before;
        while (before.ranges.size() < c.held) {
            const std::uint64_t from = 20 * (random() % (2 * zv_rsg::kCapacity));
            static_cast<void>(zv_rsg_add(before, from, from + 1 + random() % 12));
        }
        std::vector<zv_range> ascending;
        for (std::uint64_t end = 0; ascending.size() < c.added; end = ascending.back().to) {
            const std::uint64_t from = end + random() % c.gap;
            ascending.push_back({from, from + random() % (c.longest + 1)}); // an empty one now and then
        }

        zv_rsg oneAtATime = before;
        std::optional<std::uint64_t> firstRefused;
        for (const zv_range& range : ascending) {
            if (zv_rsg_add(oneAtATime, range.from, range.to) != 0 && !firstRefused) firstRefused = range.from;
        }
        EXPECT_EQ(firstRefused.has_value(), c.refuses) << c.what;
        zv_rsg onePass = before;
        EXPECT_EQ(zv_rsg_add_ascending(onePass, ascending), firstRefused) << c.what;
        EXPECT_EQ(onePass.ranges, oneAtATime.ranges) << c.what;
        EXPECT_EQ(onePass.overflow, oneAtATime.overflow) << c.what;
        EXPECT_LE(onePass.written - before.written, c.held + c.added) << c.what << ": one pass";
    }
}

} // namespace
} // namespace zv
