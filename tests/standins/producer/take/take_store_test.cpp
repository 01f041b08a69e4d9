#include "standins/producer/take_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv::standin {
namespace {

constexpr std::uint64_t kPiece = TakeStore::kPieceFrames;
constexpr std::uint64_t kT0 = 1000;
/// The blocks from the start on reach this far, into the second piece.
constexpr std::uint64_t kFirstRunFrames = 69'000;

/// The performer's input at these frames after t0: a value of its own for each sample.
TakeBlock blockAt(std::uint64_t frame, std::uint64_t frames, float offset = 0) {
    TakeBlock block{.firstTag = kT0 + frame};
    for (std::uint64_t at = frame; at < frame + frames; ++at) {
        block.samples.push_back(static_cast<float>(at % 65521) + offset);
        block.samples.push_back(-static_cast<float>(at % 65519));
    }
    return block;
}

/// Blocks that end and begin in other pieces, leave a gap, and come again with other bits.
const std::vector<TakeBlock>& arrivals() {
    static const std::vector<TakeBlock> blocks = [] {
        std::vector<TakeBlock> all;
        for (std::uint64_t frame = 0; frame < kFirstRunFrames; frame += 1000) all.push_back(blockAt(frame, 1000));
        all.push_back(blockAt(3 * kPiece - 10, 2 * kPiece + 20)); // Across three pieces, after a gap.
        all.push_back(blockAt(kPiece - 500, 1000));               // Again, the same.
        all.push_back(blockAt(2500, 10, 0.5F));                   // Again, other on the left.
        return all;
    }();
    return blocks;
}

TEST(TakeStore, AssemblesWhatArrivedAsOneVectorHoldsIt) {
    TakeStore store(7, kT0, 48000);
    TakeAssembly vector{.session = 7, .t0 = kT0, .rate = 48000};
    for (const TakeBlock& block : arrivals()) {
        store.add(block);
        vector.add(block);
    }
    zv_rs_add(store.offered, kT0, kT0 + 10 * kPiece);
    zv_rs_add(vector.offered, kT0, kT0 + 10 * kPiece);

    const TakeAssembly whole = store.assembled({0, kNoUpperBound});
    EXPECT_EQ(whole.t0, kT0);
    EXPECT_EQ(whole.frames(), vector.frames());
    EXPECT_EQ(whole.samples, vector.samples);
    EXPECT_EQ(whole.received.ranges, vector.received.ranges);
    EXPECT_EQ(zv_rs_total(whole.missing()), zv_rs_total(vector.missing()));
    EXPECT_EQ(zv_rs_total(store.missing()), zv_rs_total(vector.missing()));
    EXPECT_EQ(whole.conflictingSamples, 10U);
    EXPECT_EQ(store.frames(), vector.frames());
}

TEST(TakeStore, GivesATakesPartWithOnlyWhatLiesWithinItsTags) {
    TakeStore store(7, kT0, 48000);
    for (const TakeBlock& block : arrivals()) store.add(block);
    const zv_range tags{kT0 + kPiece - 100, kT0 + 3 * kPiece + 100};

    const TakeAssembly part = store.assembled(tags);
    const TakeAssembly whole = store.assembled({0, kNoUpperBound});
    EXPECT_EQ(part.t0, tags.from);
    EXPECT_EQ(part.frames(), tags.length());
    EXPECT_EQ(part.samples,
              std::vector(whole.samples.begin() + 2 * (tags.from - kT0), whole.samples.begin() + 2 * (tags.to - kT0)));
    ASSERT_EQ(part.received.ranges.size(), 2U);
    EXPECT_EQ(part.received.ranges[0], (zv_range{tags.from, kT0 + kFirstRunFrames}));
    EXPECT_EQ(part.received.ranges[1], (zv_range{kT0 + 3 * kPiece - 10, tags.to}));
}

// A session's take reaches a tag far after its start at once; what lies before it holds silence, and nothing before
// it was made to hold it.
TEST(TakeStore, ReachesFarIntoALongSessionWithSilenceBefore) {
    TakeStore store(7, kT0, 48000);
    constexpr std::uint64_t kFar = std::uint64_t{1} << 26;
    store.add(blockAt(0, 10));
    store.add(blockAt(kFar, 10));
    EXPECT_EQ(store.frames(), kFar + 10);

    const TakeAssembly around = store.assembled({kT0 + kFar - 5, kT0 + kFar + 10});
    const std::vector<float> silence(2 * 5);
    EXPECT_TRUE(std::equal(silence.begin(), silence.end(), around.samples.begin()));
    EXPECT_EQ(std::vector(around.samples.begin() + 10, around.samples.end()), blockAt(kFar, 10).samples);
    EXPECT_EQ(store.assembled({kT0, kT0 + 10}).samples, blockAt(0, 10).samples);
}

TEST(TakeStore, LeavesOutABlockFurtherFromTheStartThanATakeLasts) {
    TakeStore store(7, kT0, 48000);
    store.add(blockAt(kLongestTakeFrames + 1, 10));
    store.add(blockAt(0, 10));
    EXPECT_EQ(store.frames(), 10U);
}

} // namespace
} // namespace zv::standin
