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

} // namespace
} // namespace zv
