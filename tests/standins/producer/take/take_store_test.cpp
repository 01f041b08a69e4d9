#include "standins/producer/take_store.h"
#include "support/basics/temp_folder.h"
#include "support/system/namespaces.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <optional>
#include <vector>

namespace zv::standin {
namespace {

/// 2^16 frames: the blocks below end and begin across lengths of it, as they would across pieces of memory.
constexpr std::uint64_t kPiece = std::uint64_t{1} << 16;
constexpr std::uint64_t kT0 = 1000;
/// The blocks from the start on reach this far, into the second piece.
constexpr std::uint64_t kFirstRunFrames = 69'000;
constexpr std::uint64_t kHour = 3600 * 48000;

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
    const test::TempFolder folder;
    TakeStore store(7, kT0, 48000, folder.path());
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
    const test::TempFolder folder;
    TakeStore store(7, kT0, 48000, folder.path());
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

// A session's take reaches a tag far after its start at once, as after a long wait for a link; what lies before it
// holds silence. Only a block that no session could reach is left out.
TEST(TakeStore, KeepsBlocksHoursIntoASessionWithSilenceBefore) {
    const struct {
        const char* what;
        std::uint64_t frame; ///< After t0.
        bool kept;
    } cases[] = {
        {"23 minutes in", std::uint64_t{1} << 26, true},
        {"just past 93 minutes", (std::uint64_t{1} << 28) + 1, true},
        {"four hours in", 4 * kHour, true},
        {"a day in at 192 kHz", 24 * 4 * kHour, true},
        {"ending where no session reaches", kLongestTakeFrames - 5, false},
    };
    const test::TempFolder folder;
    for (const auto& c : cases) {
        TakeStore store(7, kT0, 48000, folder.path());
        store.add(blockAt(0, 10));
        store.add(blockAt(c.frame, 10));
        EXPECT_EQ(store.frames(), c.kept ? c.frame + 10 : 10) << c.what;
        if (!c.kept) continue;

        const TakeAssembly around = store.assembled({kT0 + c.frame - 5, kT0 + c.frame + 10});
        const std::vector<float> silence(2 * 5);
        EXPECT_TRUE(std::equal(silence.begin(), silence.end(), around.samples.begin())) << c.what;
        EXPECT_EQ(std::vector(around.samples.begin() + 10, around.samples.end()), blockAt(c.frame, 10).samples)
            << c.what;
        EXPECT_EQ(store.assembled({kT0, kT0 + 10}).samples, blockAt(0, 10).samples) << c.what;
        EXPECT_EQ(zv_rs_total(store.missing()), c.frame - 10) << c.what;
    }

    TakeStore store(7, kT0, 48000, folder.path());
    TakeBlock early = blockAt(0, 10);
    early.firstTag = kT0 - 5;
    store.add(early);
    EXPECT_EQ(store.frames(), 0U) << "a block from before the session's start";
}

// The take goes to the disk, not to the producer's memory: a disk that is full keeps what does not fit from counting
// as arrived, so that the producer asks for it again, and once there is room, what comes again is kept.
TEST(TakeStore, KeepsTheTakeOnDiskAndCountsWhatTheDiskCannotTakeAsMissing) {
    if (!test::inOwnNamespaces()) return;
    // In the test's own /run, which goes with its namespaces.
    const std::filesystem::path disk = "/run/takes";
    std::filesystem::create_directory(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700"), 0);
    constexpr std::uint64_t kBlock = 1024;                              // 8 KiB
    constexpr std::uint64_t kDiskFrames = (std::uint64_t{1} << 20) / 8; // All that the disk holds.
    // Its blocks of 8,000 bytes end within pages of the disk: the one that meets the full disk fits only in part, and
    // none of it may count as kept.
    constexpr std::uint64_t kFillerBlock = 1000;
    auto filler = std::make_optional<TakeStore>(8, kT0, 48000, disk);
    for (std::uint64_t frame = 0; frame < 2 * kDiskFrames; frame += kFillerBlock)
        filler->add(blockAt(frame, kFillerBlock));
    EXPECT_GT(filler->unkeptFrames, 0U);
    EXPECT_LE(filler->frames(), kDiskFrames);
    EXPECT_EQ(filler->frames() % kFillerBlock, 0U);

    TakeStore store(7, kT0, 48000, disk);
    zv_rs_add(store.offered, kT0, kT0 + 2 * kBlock);
    store.add(blockAt(0, kBlock));
    EXPECT_EQ(store.unkeptFrames, kBlock);
    EXPECT_EQ(store.received.ranges.size(), 0U);
    EXPECT_EQ(zv_rs_total(store.missing()), 2 * kBlock);

    filler.reset();
    store.add(blockAt(0, kBlock));
    store.add(blockAt(kBlock, kBlock));
    EXPECT_EQ(zv_rs_total(store.missing()), 0U);
    EXPECT_EQ(store.assembled({0, kNoUpperBound}).samples, blockAt(0, 2 * kBlock).samples);
}

} // namespace
} // namespace zv::standin
