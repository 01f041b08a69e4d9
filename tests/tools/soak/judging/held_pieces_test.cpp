#include "engine/blackbox/recorder.h"
#include "tools/soak/held_pieces.h"

namespace zv::test {
namespace {

using HeldPieces = BlackboxTest;

/// The producer's copy of a session, as the card heard it.
standin::TakeAssembly producersCopy(const SessionEntry& session, std::uint64_t frames) {
    standin::TakeAssembly take{.session = session.session, .t0 = 0, .rate = kSecond};
    take.add({.firstTag = 0, .samples = Recorder::input(session.takeStart, frames)});
    return take;
}

std::vector<std::uint64_t> differingTags(const std::vector<HeldPiece>& pieces, const standin::TakeAssembly& take,
                                         int& judged) {
    std::vector<std::uint64_t> tags;
    judged = 0;
    for (const HeldPiece& piece : pieces) {
        if (compareWithTake(piece, take, [&](std::uint64_t tag) { tags.push_back(tag); })) ++judged;
    }
    return tags;
}

// The soak lists the pieces first and reads them after; a confirmation in between may trim the segment away.
TEST_F(HeldPieces, AreJudgedInTheRemnantsOfASegmentTrimmedAfterTheyWereListed) {
    const SessionEntry session = run->beginSession(1);
    run->record(20 * kSecond);
    zv_bb_close(run->box);
    std::filesystem::last_write_time(pathOf("seg01.caf"),
                                     std::filesystem::last_write_time(pathOf("seg01.caf")) - std::chrono::hours(5));
    restart();
    standin::TakeAssembly take = producersCopy(session, 20 * kSecond);

    const std::vector<HeldPiece> listed = heldPieces(folder);
    ASSERT_EQ(listed.size(), 1U);
    run->acknowledge(session, {{0, 2 * kSecond}, {8 * kSecond, 19 * kSecond}});
    ASSERT_FALSE(std::filesystem::exists(pathOf("seg01.caf")));
    int judged = 0;
    EXPECT_EQ(differingTags(listed, take, judged), std::vector<std::uint64_t>{});
    EXPECT_EQ(judged, 0);

    const std::vector<HeldPiece> remnants = heldPieces(folder);
    EXPECT_EQ(differingTags(remnants, take, judged), std::vector<std::uint64_t>{});
    EXPECT_EQ(judged, 2);
    take.samples[2 * 5 * kSecond + 1] = 0.5F;
    EXPECT_EQ(differingTags(remnants, take, judged), std::vector<std::uint64_t>{5 * kSecond});
}

} // namespace
} // namespace zv::test
