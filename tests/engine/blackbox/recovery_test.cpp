#include "engine/blackbox/recorder.h"
#include "engine/blackbox/sample_hash.h"
#include "engine/blackbox/sidecar.h"
#include "engine/util/format.h"
#include "support/system/namespaces.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <sys/mount.h>

namespace zv::test {
namespace {

class Recovery : public BlackboxTest {
protected:
    /// A disk of its own at `disk`, which stays reachable at `kept` to be mounted at its name again once it is
    /// unmounted there, and the chosen folder on it.
    void mountDisk(const std::string& disk, const std::string& kept) {
        mountDiskOfItsOwn(disk);
        std::filesystem::create_directory(kept);
        ASSERT_EQ(::mount(disk.c_str(), kept.c_str(), nullptr, MS_BIND, nullptr), 0);
        folder = disk + "/takes";
        std::filesystem::create_directory(folder);
    }

    std::vector<zv_binv_msg> inventoryPass() {
        const auto queue = zv_binv_tx_new();
        run->connect();
        run->runRetention();
        zv_binv_tx_reset(queue.get());
        std::vector<zv_binv_msg> messages;
        for (int turn = 0; turn < 100; ++turn) {
            zv_bb_inv_step(run->box, queue.get(), run->now += 1);
            for (auto message = zv_binv_tx_peek(*queue); message; message = zv_binv_tx_peek(*queue)) {
                messages.push_back(*message);
                zv_binv_tx_drop(*queue);
            }
        }
        return messages;
    }
};

TEST_F(Recovery, OffersAndResendsATakeThatWasKilledInItsFirstSeconds) {
    const SessionEntry session = run->beginSession(5);
    run->record(70'000);
    restart();
    run->record(10);
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"})) << "the same second's name is not reused";

    run->acknowledge(session, {{100, 200}});
    const std::vector<zv_binv_msg> messages = inventoryPass();
    ASSERT_EQ(messages.size(), 1U);
    const zv_binv_msg& message = messages.front();
    EXPECT_EQ(message.flags, kBinvFirstOfPass | kBinvLastOfPass);
    EXPECT_EQ(std::tuple(message.session, message.epoch, message.delayFrames, message.conversions),
              std::tuple(5U, 3U, 4800U, 11U));
    Ranges pieces;
    for (const auto& entry : std::span(message.entries).first(message.count)) {
        pieces.push_back({entry.from, entry.to});
        EXPECT_EQ(entry.hashes, zv_binv_hash(Recorder::input(kCardStart + entry.from, entry.to - entry.from)));
    }
    EXPECT_EQ(pieces, (Ranges{{0, 100}, {200, 65'536}, {65'536, 70'000}}));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 70'000}).sent), (Ranges{{0, 70'000}}));

    run->acknowledge(session, {{0, 70'000}});
    EXPECT_EQ(segments(), Names{"seg02"});
    EXPECT_FALSE(std::filesystem::exists(pathOf("seg01.json")));
}

/// The tag ranges of a session that a pass offers, each as often as it is offered.
Ranges offeredTags(const std::vector<zv_binv_msg>& messages, std::uint64_t session) {
    Ranges offered;
    for (const zv_binv_msg& message : messages) {
        if (message.session != session) continue;
        for (const auto& entry : std::span(message.entries).first(message.count))
            offered.push_back({entry.from, entry.to});
    }
    std::ranges::sort(offered, {}, &zv_range::from);
    return offered;
}

// The disk of the chosen folder is unmounted lazily while a session records there, and its segment moves whole to the
// fallback folder; the disk then comes back with the segment that the move left on it, in the same run or only at the
// next start. The recordings hold each frame of the take once: the one left behind holds the copy's frames, bit for
// bit, and goes, so that the inventory offers each frame once. One that holds a frame otherwise stays.
TEST_F(Recovery, HoldsEachFrameOnceWhenTheDiskThatASegmentLeftComesBack) {
    if (!inOwnNamespaces()) return;
    const struct {
        const char* what;
        bool inTheRun;
        bool differs; ///< A frame of the segment left behind is not the copy's.
    } cases[] = {
        {"in the run", true, false}, {"at the next start", false, false}, {"with a frame of its own", true, true}};
    for (const auto& [what, inTheRun, differs] : cases) {
        const std::string disk = temporary / what;
        const std::string kept = disk + " kept";
        mountDisk(disk, kept);
        const std::string fallback = disk + " fallback";
        // As the engine starts with a chosen folder: the default folder is the fallback, and read as an old one.
        const auto startInTheChosenFolder = [&] {
            restart([&](zv_bb& box) {
                zv_bb_add_old_dir(box, fallback);
                zv_bb_set_fallback(box, fallback);
            });
        };
        startInTheChosenFolder();
        const SessionEntry session = run->beginSession(inTheRun ? 5 : 6);
        EXPECT_EQ(run->record(1000), 1000);
        ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
        EXPECT_EQ(run->record(10), 10);
        ASSERT_TRUE(run->box.writer.path.starts_with(fallback));
        EXPECT_EQ(run->record(90), 90);
        if (!inTheRun) zv_bb_close(run->box);

        if (differs) {
            std::fstream file(kept + "/takes/take-20260101-120000-seg01.caf", std::ios::in | std::ios::out);
            file.seekp(68 + 8 * 500);
            file.put('\x7f');
        }
        ASSERT_EQ(::mount(kept.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr), 0);
        if (inTheRun) {
            zv_bb_away_tick(run->box, run->now += 5);
            EXPECT_FALSE(run->box.folders.awayFlag);
            zv_bb_close(run->box);
        }
        startInTheChosenFolder();
        EXPECT_EQ(std::filesystem::exists(pathOf("seg01.caf")), differs) << what;
        EXPECT_EQ(std::filesystem::exists(pathOf("seg01.json")), differs) << what;
        EXPECT_EQ(offeredTags(inventoryPass(), session.session),
                  (differs ? Ranges{{0, 1000}, {0, 1100}} : Ranges{{0, 1100}}))
            << what;
        if (!differs) EXPECT_EQ(rangesOf(run->resend(session, {0, 1100}).sent), (Ranges{{0, 1100}})) << what;
    }
    EXPECT_EQ(timesIn(logged(), "копию удалил"), 2U);
}

std::atomic<std::uint64_t> bytesRead{0};

ssize_t readCounted(int descriptor, void* bytes, std::size_t length, off_t offset) {
    const ssize_t read = ::pread(descriptor, bytes, length, offset);
    if (read > 0) bytesRead += static_cast<std::uint64_t>(read);
    return read;
}

// The disk that a long segment left comes back in the run. Its comparison with the copy in the fallback folder reads
// both whole, a few megabytes a turn: all in one turn, a segment of ten minutes at the highest rate held the turn up
// for longer than the ring lasts. The segment left behind still goes once it is compared whole.
TEST_F(Recovery, ComparesTheSegmentThatADiskBroughtBackAFewMegabytesATurn) {
    if (!inOwnNamespaces()) return;
    const std::string disk = temporary / "disk";
    const std::string kept = temporary / "kept";
    mountDisk(disk, kept);
    const std::string fallback = temporary / "fallback";
    restart([&](zv_bb& box) {
        zv_bb_add_old_dir(box, fallback);
        zv_bb_set_fallback(box, fallback);
    });
    const SessionEntry session = run->beginSession(7);
    constexpr std::uint64_t kTurnFrames = std::uint64_t{1} << 19; // a turn's share, 4 MB of each file
    constexpr std::uint64_t kFrames = 8 * kTurnFrames;
    for (std::uint64_t written = 0; written < kFrames; written += kTurnFrames / 2)
        ASSERT_EQ(run->record(kTurnFrames / 2), static_cast<std::int64_t>(kTurnFrames / 2));
    ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
    EXPECT_EQ(run->record(10), 10);
    for (int turns = 0; run->box.writer.move && turns < 100; ++turns) run->record(0);
    ASSERT_TRUE(run->box.writer.path.starts_with(fallback));
    ASSERT_FALSE(run->box.writer.move);

    ASSERT_EQ(::mount(kept.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr), 0);
    zv_bb_pread = readCounted;
    std::uint64_t most = 0;
    int turns = 0;
    for (; std::filesystem::exists(pathOf("seg01.caf")) && turns < 100; ++turns) {
        bytesRead = 0;
        zv_bb_away_tick(run->box, run->now += turns == 0 ? 5 : 0.02);
        most = std::max(most, bytesRead.load());
    }
    EXPECT_FALSE(run->box.folders.awayFlag);
    EXPECT_FALSE(std::filesystem::exists(pathOf("seg01.caf")));
    EXPECT_LE(most, 2 * kTurnFrames * 8 + (1U << 20)) << "of the " << 2 * kFrames * 8 << " bytes that both files hold";
    EXPECT_GE(turns, 8);
    EXPECT_EQ(rangesOf(run->resend(session, {0, kFrames + 10}).sent), (Ranges{{0, kFrames + 10}}));
    zv_bb_close(run->box);
}

// A segment of silence that the card heard, and another of the same run whose gap list says that those frames were
// lost: both hold zeros there, bit for bit, yet only the first holds them as the take. It stays, whether the other
// lists the frames as a gap or lists more gaps than a sidecar can, and the other, which it holds whole, goes.
TEST_F(Recovery, KeepsTheSegmentThatHoldsFramesWhichAnotherListsAsLost) {
    const std::string lostGap = R"gap({"at_frame": 500, "frames": 100, "kind": "потеряно чёрным ящиком (нули)"})gap";
    std::string manyGaps;
    for (int gap = 0; gap < 65; ++gap)
        manyGaps +=
            (gap == 0 ? "" : ",\n    ") + formatted(R"({"at_frame": %d, "frames": 1, "kind": "нули"})", 900 + gap);
    const struct {
        const char* what;
        std::string gaps;
    } cases[] = {{"as a gap", lostGap}, {"beyond the gaps that it lists", lostGap + ",\n    " + manyGaps}};
    std::uint64_t id = 5;
    for (const auto& [what, gaps] : cases) {
        folder = temporary / what;
        restart();
        run->beginSession(id++);
        EXPECT_EQ(run->record(1000), 1000);
        zv_bb_close(run->box);
        {
            std::fstream file(pathOf("seg01.caf"), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(68 + 8 * 500);
            const std::vector<char> silence(8 * 100, 0);
            file.write(silence.data(), static_cast<std::streamsize>(silence.size()));
        }
        std::filesystem::copy_file(pathOf("seg01.caf"), pathOf("seg02.caf"));
        std::string sidecar = os::readFile(pathOf("seg01.json")).value_or("");
        sidecar.replace(sidecar.find("seg01.caf"), 9, "seg02.caf");
        sidecar.replace(sidecar.find(R"("gaps": [])"), 10, "\"gaps\": [\n    " + gaps + "\n  ]");
        ASSERT_FALSE(os::writeFileAtomically(pathOf("seg02.json"), sidecar));

        restart();
        EXPECT_TRUE(std::filesystem::exists(pathOf("seg01.caf"))) << what;
        EXPECT_TRUE(std::filesystem::exists(pathOf("seg01.json"))) << what;
        EXPECT_FALSE(std::filesystem::exists(pathOf("seg02.caf"))) << what;
        zv_bb_close(run->box);
    }
}

// The folder that records is reached by a second path too, as a disk mounted twice is, and that path is read as an old
// folder: each segment is listed twice, each its own copy bit for bit. Both are one file, and it stays.
TEST_F(Recovery, RemovesNoSegmentThatASecondPathLeadsTo) {
    if (!inOwnNamespaces()) return;
    const std::string again = temporary / "the same disk";
    std::filesystem::create_directory(again);
    ASSERT_EQ(::mount(folder.c_str(), again.c_str(), nullptr, MS_BIND, nullptr), 0);
    const auto startWithBoth = [&] { restart([&](zv_bb& box) { zv_bb_add_old_dir(box, again); }); };
    startWithBoth();
    const SessionEntry session = run->beginSession(5);
    EXPECT_EQ(run->record(1000), 1000);
    zv_bb_close(run->box);

    startWithBoth();
    EXPECT_TRUE(std::filesystem::exists(pathOf("seg01.caf")));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1000}).sent), (Ranges{{0, 1000}}));
    zv_bb_close(run->box);
    EXPECT_TRUE(unmountOnceFree(again));
}

// Power is lost amid a write: the segment ends in the middle of a frame, before or after frames that the ring lost,
// which its sidecar lists. The next start takes the frames whole up to the cut and the sidecar's gap as it stands: it
// resends those frames, and answers the lost ones and those after the cut as not held.
TEST_F(Recovery, TakesTheFramesOfASegmentCutByAPowerLossWholeUpToTheCut) {
    const std::uint64_t lost = TakeRecord::kRingFrames + 5000 - kSecond / 10;
    const std::uint64_t total = 1000 + TakeRecord::kRingFrames + 5000;
    const struct {
        const char* where;
        std::uint64_t cut;
        Ranges sent;
        Ranges refused;
    } cases[] = {
        {"after the lost frames",
         total - 100,
         {{0, 1000}, {1000 + lost, total - 100}},
         {{1000, 1000 + lost}, {total - 100, total}}},
        {"before them, within what the sidecar counts", 600, {{0, 600}}, {{600, total}}},
    };
    std::uint64_t id = 5;
    for (const auto& c : cases) {
        restart();
        const SessionEntry session = run->beginSession(id++);
        EXPECT_EQ(run->record(1000), 1000);
        run->capture(TakeRecord::kRingFrames + 5000);
        zv_bb_step(run->box);
        const std::string audio = run->box.writer.path;
        std::filesystem::resize_file(audio, 68 + 8 * c.cut + 3);
        restart();

        EXPECT_EQ(zv_caf_open_read(audio)->frames, c.cut) << c.where;
        const Resent resent = run->resend(session, {0, total});
        EXPECT_EQ(rangesOf(resent.sent), c.sent) << c.where;
        EXPECT_EQ(rangesOf(resent.refused), c.refused) << c.where;
    }
}

TEST_F(Recovery, OffersEachFinishedSessionInItsOwnMessagesAndNeverTheRunningOne) {
    run->box.settings.segmentFrames = 10;
    for (const auto& [id, frames] : {std::pair{1U, 10U}, {2U, 320U}, {3U, 30U}}) {
        run->beginSession(id);
        run->record(frames);
    }
    std::vector<std::tuple<std::uint64_t, std::size_t, std::uint32_t>> seen;
    for (const zv_binv_msg& message : inventoryPass()) seen.emplace_back(message.session, message.count, message.flags);
    EXPECT_EQ(seen, (decltype(seen){{1, 1, kBinvFirstOfPass}, {2, 32, 0}, {0, 0, kBinvLastOfPass}}));
}

TEST_F(Recovery, DoesNotSayNoWhileAFolderIsAway) {
    const SessionEntry session = run->beginSession(1);
    run->record(100);
    std::filesystem::rename(folder, temporary / "unplugged");
    restart();
    zv_bb_add_prev_dir(run->box, temporary / "disk");
    const Resent whileAway = run->resend(session, {0, 200});
    EXPECT_EQ(whileAway.sent.count + whileAway.refused.count, 0);

    std::filesystem::rename(temporary / "unplugged", temporary / "disk");
    zv_bb_away_tick(run->box, run->now);
    const Resent afterwards = run->resend(session, {0, 200});
    EXPECT_EQ(rangesOf(afterwards.sent), (Ranges{{0, 100}}));
    EXPECT_EQ(rangesOf(afterwards.refused), (Ranges{{100, 200}}));
}

TEST_F(Recovery, WaitsAMinuteForFramesThatAreNotRecordedYet) {
    const SessionEntry session = run->beginSession(1);
    run->record(100);
    EXPECT_EQ(run->resend(session, {50, 5000}).refused.count, 0);
    run->now += 61;
    EXPECT_EQ(rangesOf(run->resend(session, {100, 101}).refused), (Ranges{{100, 5000}}));
    EXPECT_TRUE(zv_rsv_idle(*run->resends));

    const Resent wrapping = run->resend(session, {kNoUpperBound - 10, kNoUpperBound});
    EXPECT_EQ(rangesOf(wrapping.refused), (Ranges{{kNoUpperBound - 10, kNoUpperBound}}));
}

// After a Leave the card and the own monitoring go on; what they capture is nobody's take, in this run and the next.
TEST_F(Recovery, FilesNothingUnderASessionAfterItsEnd) {
    const SessionEntry left = run->beginSession(1);
    run->record(3 * kSecond);
    ASSERT_EQ(run->take.sessions.endNewest(run->take.captureNext, run->take.cardEpoch), kCardStart + 3 * kSecond);
    EXPECT_EQ(run->take.sessions.endNewest(run->take.captureNext, run->take.cardEpoch), std::nullopt);
    for (int second = 0; second < 20; ++second) run->record(kSecond);
    const SessionEntry next = run->beginSession(2);
    run->record(kSecond);

    // The end's own key, asked for the tags that its frames would carry.
    const SessionEntry nobody{.takeStart = kCompensation};
    const zv_range afterTheEnd{kCardStart + 3 * kSecond - kCompensation, kCardStart + 23 * kSecond - kCompensation};
    const auto expectOnlyTheTakeBefore = [&] {
        const Resent across = run->resend(left, {0, 10 * kSecond});
        EXPECT_EQ(rangesOf(across.sent), (Ranges{{0, 3 * kSecond}}));
        EXPECT_EQ(rangesOf(across.refused), (Ranges{{3 * kSecond, 10 * kSecond}}));
        EXPECT_EQ(run->resend(nobody, afterTheEnd).sent.count, 0);
        EXPECT_EQ(rangesOf(run->resend(next, {0, kSecond}).sent), (Ranges{{0, kSecond}}));
    };
    expectOnlyTheTakeBefore();
    restart();
    run->record(10);
    expectOnlyTheTakeBefore();

    std::map<std::uint64_t, std::uint64_t> offered;
    for (const zv_binv_msg& message : inventoryPass()) {
        for (const auto& entry : std::span(message.entries).first(message.count))
            offered[message.session] += entry.to - entry.from;
    }
    EXPECT_EQ(offered, (std::map<std::uint64_t, std::uint64_t>{{1, 3 * kSecond}, {2, kSecond}}));

    // A confirm of the left session across its end reaches none of the frames after it, and what waits for the
    // producer is the next session's take alone.
    run->acknowledge(left, {{0, 30 * kSecond}});
    EXPECT_EQ(run->take.figures.pendingTakes, 1);
    EXPECT_EQ(rangesOf(run->resend(next, {0, kSecond}).sent), (Ranges{{0, kSecond}}));
}

TEST_F(Recovery, ResendsAtTheLivePaceToAProducerThatKeepsAskingForAllItLacks) {
    constexpr std::uint64_t kTakeFrames = 40 * kSecond;
    constexpr double kSimulatedSeconds = 20;
    constexpr double kStepSeconds = 0.01;
    const SessionEntry session = run->beginSession(1);
    for (std::uint64_t recorded = 0; recorded < kTakeFrames; recorded += kSecond) run->record(kSecond);

    // The producer forgot the take: every half second it asks for all that it lacks, as it may. The link carries
    // one second of audio each second, and the blackbox thread reads every 20 ms.
    zv_rs received;
    std::uint64_t sentFrames = 0;
    double budgetFrames = 0;
    for (int step = 0; step < kSimulatedSeconds / kStepSeconds; ++step, run->now += kStepSeconds) {
        if (step % 50 == 0) {
            zv_tagset lacking = Recorder::tagset(session, {{0, kTakeFrames}});
            for (const zv_range& range : received) zv_rs_cut(lacking.tags, range.from, range.to);
            zv_rsv_push(run->resends.get(), lacking, run->now);
        }
        if (step % 2 == 0) zv_bb_resend_serve(run->box, *run->resends, run->now);
        budgetFrames = std::min(budgetFrames + kStepSeconds * kSecond, 4.0 * ResendBlock::kMaxFrames);
        for (const ResendBlock* block; (block = zv_rsv_pop(*run->resends)) && block->frames <= budgetFrames;
             zv_rsv_drop_head(*run->resends)) {
            budgetFrames -= block->frames;
            sentFrames += block->frames;
            zv_rs_add(received, block->firstTag, block->firstTag + block->frames);
        }
    }
    const std::uint64_t paceFrames = static_cast<std::uint64_t>(kSimulatedSeconds) * kSecond;
    EXPECT_GE(zv_rs_total(received), paceFrames * 95 / 100) << "sent " << sentFrames << " frames";
    EXPECT_EQ(sentFrames, zv_rs_total(received)) << "no frame twice";
}

TEST(ResendQueue, RefusesANinthSessionAndDropsResultsOfAnEndedLink) {
    const auto queue = zv_rsv_new();
    for (std::uint64_t id = 1; id <= 9; ++id) zv_rsv_push(queue.get(), Recorder::tagset({.session = id}, {{0, 10}}), 0);
    EXPECT_EQ(zv_rsv_counters(*queue).refusedFrames, 10U);

    const ResendPiece piece = *zv_rsv_take(*queue);
    zv_rsv_reset(queue.get());
    zv_rsv_push(queue.get(), Recorder::tagset({.session = 1}, {{0, 10}}), 0);
    zv_rsv_done(*queue, piece, 10, std::vector<float>(20), false, 0);
    EXPECT_EQ(zv_rsv_pop(*queue), nullptr);
}

// The network thread asks these every round, without the lock while nothing waits: each step of a request's life
// must show in the next answer.
TEST(ResendQueue, ShowsWhatWaitsAtEachStepOfARequest) {
    const auto queue = zv_rsv_new();
    const auto readAll = [&](const ResendPiece& piece) {
        zv_rsv_done(*queue, piece, piece.frames, std::vector<float>(2 * piece.frames, 0.5F), false, 0);
    };
    EXPECT_TRUE(zv_rsv_idle(*queue));
    EXPECT_EQ(zv_rsv_pop(*queue), nullptr);
    EXPECT_FALSE(zv_rsv_pop_none(*queue));

    zv_rsv_push(queue.get(), Recorder::tagset({.session = 1}, {{0, 10}, {20, 30}}), 0);
    EXPECT_FALSE(zv_rsv_idle(*queue));
    EXPECT_EQ(zv_rsv_pop(*queue), nullptr);
    readAll(*zv_rsv_take(*queue));
    const ResendBlock* block = zv_rsv_pop(*queue);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::pair(block->firstTag, block->frames), std::pair(std::uint64_t{0}, 10U));
    zv_rsv_drop_head(*queue);
    EXPECT_EQ(zv_rsv_pop(*queue), nullptr);
    EXPECT_FALSE(zv_rsv_idle(*queue)); // The second range is still wanted.

    // Frames missing for good end the request; only the answer waits, which an idle queue still gives.
    zv_rsv_done(*queue, *zv_rsv_take(*queue), -10, {}, false, 0);
    EXPECT_TRUE(zv_rsv_idle(*queue));
    const std::optional<zv_tagset> none = zv_rsv_pop_none(*queue);
    ASSERT_TRUE(none);
    EXPECT_EQ(zv_rs_total(none->tags), 10U);
    EXPECT_FALSE(zv_rsv_pop_none(*queue));

    // A block that waits at a reset goes with it; a request for nothing leaves nothing waiting.
    zv_rsv_push(queue.get(), Recorder::tagset({.session = 2}, {{0, 10}}), 0);
    readAll(*zv_rsv_take(*queue));
    zv_rsv_reset(queue.get());
    EXPECT_TRUE(zv_rsv_idle(*queue));
    EXPECT_EQ(zv_rsv_pop(*queue), nullptr);
    zv_rsv_push(queue.get(), Recorder::tagset({.session = 3}, {}), 0);
    EXPECT_TRUE(zv_rsv_idle(*queue));
    EXPECT_FALSE(zv_rsv_take(*queue));
}

TEST(ResendQueue, GivesWayToTheLiveTake) {
    const struct {
        const char* what;
        std::optional<LadderVerdict> ladder;
        std::uint64_t lastDropMs, previousDropMs;
        bool may;
    } cases[] = {
        {"no drop", {}, 0, 0, true},
        {"a drop on TCP", {}, 98'001, 0, false},
        {"2 s after it", {}, 98'000, 0, true},
        {"a fresh drop on UDP", LadderVerdict(), 99'801, 0, false},
        {"0.2 s after it", LadderVerdict(), 99'800, 80'000, true},
        {"drops that repeat", LadderVerdict(), 98'500, 90'000, false},
        {"a thinned take", LadderVerdict{.share = 0.7}, 0, 0, false},
        {"a holding ladder", LadderVerdict{.holdUntil = 100'001}, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zv_rsv_may(c.ladder, 100'000, c.lastDropMs, c.previousDropMs, 1000), c.may) << c.what;
}

TEST(SampleHash, ConvertsAsTheProducersFormatsDo) {
    using enum SampleRounding;
    const struct {
        int bits;
        SampleRounding rounding;
        float sample;
        std::int32_t expected;
    } cases[] = {
        {16, nearestEven, 1, 32'767},         {16, nearestEven, -1, -32'767},
        {16, nearestEven, 2.5F / 32'768, 2},  {16, towardZero, -1.5F / 32'768, -1},
        {16, down, -1.5F / 32'768, -2},       {32, down, INFINITY, 2'147'483'647},
        {24, through32Bits, 0.5F, 4'194'304}, {24, through32Bits, -0x1p-33F, 0},
        {24, through32Bits, -0x1p-30F, -1},   {24, nearestEven, NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(zv_cv_int(c.bits, c.rounding, c.sample), c.expected) << c.sample;

    EXPECT_EQ(zv_crc32(asBytes("123456789")), 0xCBF43926);
    const auto hashes = zv_binv_hash(std::array{0.5F, -0.25F});
    EXPECT_EQ(hashes[0], zv_crc32(std::array<std::uint8_t, 2>{0x00, 0x40}));
    EXPECT_EQ(hashes[7], zv_crc32(std::array<std::uint8_t, 3>{0x00, 0x00, 0xE0}));
    EXPECT_EQ(hashes[19], zv_crc32(std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0xBE}));
}

TEST(Sidecar, IsUnreadableWithDamagedSessionsButNotWithDamagedGaps) {
    const std::string head = R"("c0": 5, "C": -2, "frames": 9, )";
    const auto span = [](int from) {
        return R"({"from_frame": )" + std::to_string(from) + R"(, "delta_b": 0, "session": 1, "t0": 0})";
    };
    const std::pair<std::string, bool> cases[] = {
        {head + R"("sessions": [)" + span(0) + span(4) + R"(], "gaps": [{"at_frame": x}])", true},
        {head + R"("sessions": [)" + span(4) + span(0) + "]", false},
        {head + R"("sessions": [)" + span(0), false},
        {R"("c0": -5, "C": 0, "frames": 9, "sessions": [])", false},
    };
    for (const auto& [text, readable] : cases) EXPECT_EQ(blackbox::parseSidecar(text).has_value(), readable) << text;
}

TEST(Sidecar, LooksForTheNextSessionAfterTheCloseOfTheLast) {
    // A stray brace of a damaged list opens no session of its own: each object runs from a brace to the next close,
    // and the next is looked for after that close, so that a file of open braces is read in one pass
    // (bench/blackbox times it).
    const std::string head = R"("c0": 5, "C": -2, "frames": 9, "sessions": [)";
    const std::string span = R"({"from_frame": 0, "delta_b": 0, "session": 1, "t0": 0})";
    const std::string later = R"({"from_frame": 4, "delta_b": 0, "session": 2, "t0": 0})";
    const std::optional<blackbox::Sidecar> read = blackbox::parseSidecar(head + "{{" + span + later + "]");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->spans.size(), 2U);
    EXPECT_EQ(read->spans[1].from, 4);
    const std::optional<blackbox::Sidecar> braces =
        blackbox::parseSidecar(head + std::string(blackbox::kMaxSidecarBytes, '{') + "]");
    ASSERT_TRUE(braces);
    EXPECT_TRUE(braces->spans.empty());
    std::string unclosed = head;
    while (unclosed.size() < blackbox::kMaxSidecarBytes) unclosed += R"({"from_frame": )";
    EXPECT_FALSE(blackbox::parseSidecar(unclosed + "]"));
}

TEST(Sidecar, ReadsOnlyTheObjectsThatBeginWithTheirFirstKeyAndTheirFirst399Bytes) {
    const std::string head = R"("c0": 5, "C": -2, "frames": 9, "sessions": [)";
    const std::string span = R"({"from_frame": 0, "delta_b": 0, "session": 1, "t0": 0})";
    const std::string gap = R"({"at_frame": 2, "frames": 3, "kind": "нули"})";
    const std::string padding = R"("note": ")" + std::string(400, 'x') + R"(", )";
    const struct {
        const char* what;
        std::string text;
        std::optional<std::size_t> spans;
        std::size_t gaps;
    } cases[] = {
        {"an object of another kind among the sessions", head + R"({"note": 1}, )" + span + "]", 1, 0},
        {"an object of another kind among the gaps", head + span + R"(], "gaps": [{"note": 1}, )" + gap + "]", 1, 1},
        {"a session's key past its first 399 bytes",
         head + R"({"from_frame": 0, "delta_b": 0, "session": 1, )" + padding + R"("t0": 0}])", std::nullopt, 0},
        {"a gap's key past its first 399 bytes",
         head + span + R"(], "gaps": [{"at_frame": 2, )" + padding + R"("frames": 3}])", 1, 0},
    };
    for (const auto& c : cases) {
        const std::optional<blackbox::Sidecar> read = blackbox::parseSidecar(c.text);
        EXPECT_EQ(read.has_value(), c.spans.has_value()) << c.what;
        if (!read || !c.spans) continue;
        EXPECT_EQ(read->spans.size(), *c.spans) << c.what;
        EXPECT_EQ(read->gaps.size(), c.gaps) << c.what;
    }
}

} // namespace
} // namespace zv::test
