#include "engine/blackbox/files.h"
#include "engine/blackbox/recorder.h"
#include "engine/blackbox/remnant.h"
#include "engine/blackbox/take_marks.h"
#include "os/files.h"
#include "support/basics/wait.h"

#include <atomic>
#include <functional>
#include <gmock/gmock.h>
#include <thread>

namespace zv::test {
namespace {

class Retention : public BlackboxTest {
protected:
    /// A finished session, found on disk by the next run.
    SessionEntry recordEarlierSession(std::uint64_t id, std::uint64_t seconds) {
        const SessionEntry session = run->beginSession(id);
        run->record(seconds * kSecond);
        zv_bb_close(run->box);
        restart();
        return session;
    }

    /// A running session of five seconds and a frame in segments of a second, a ring of eight seconds' bytes, and a
    /// limit that it is far over: only what the marks and the ring keep may stay.
    SessionEntry recordSixSegmentsOverTheLimit() {
        run->box.settings.segmentFrames = kSecond;
        run->box.settings.ringBytes = 8 * kSecond;
        const SessionEntry session = run->beginSession(1);
        run->record(5 * kSecond + 1);
        zv_bb_set_limit(run->box, 1e-6);
        return session;
    }

    /// One part of the producer's marks: the whole list unless told otherwise.
    void mark(const SessionEntry& session, std::initializer_list<zv_range> takes, std::uint64_t horizon,
              std::uint32_t part = 0, std::uint32_t parts = 1) {
        run->take.producerMarks = ProducerMarks::sent;
        run->take.marks.push({.session = session.session,
                              .horizon = horizon,
                              .partIndex = part,
                              .partCount = parts,
                              .tags = Recorder::tagset(session, takes).tags});
        run->runRetention();
    }
};

TEST_F(Retention, DeletesOnlyWhatIsConfirmedWholeEvenAheadOfTheWriter) {
    run->box.settings.segmentFrames = 1000;
    const SessionEntry session = run->beginSession(1);
    run->record(1500);
    run->acknowledge({.session = 2}, {{0, 9000}});
    run->acknowledge(session, {{1, 3000}});
    run->record(2000);
    run->runRetention();
    EXPECT_EQ(segments(), (Names{"seg01", "seg04"}));
    EXPECT_EQ(run->take.figures.pendingTakes, 1);
}

TEST_F(Retention, TrimsAMostlyConfirmedSegmentToRemnantsThatAreServedAndTrimmedAgain) {
    const SessionEntry session = recordEarlierSession(1, 20);
    const auto modified = std::filesystem::last_write_time(pathOf("seg01.caf")) - std::chrono::hours(5);
    std::filesystem::last_write_time(pathOf("seg01.caf"), modified);
    restart();
    run->acknowledge(session, {{0, 2 * kSecond}, {8 * kSecond, 19 * kSecond}});
    ASSERT_EQ(segments(), (Names{"seg01-r00000000000000082000-0000056000", "seg01-r00000000000000218000-0000012000"}));
    EXPECT_LT(std::chrono::abs(std::filesystem::last_write_time(pathOf(segments()[0] + ".caf")) - modified),
              std::chrono::seconds(1));

    run->acknowledge(session, {{0, 7 * kSecond}, {8 * kSecond, 20 * kSecond}});
    EXPECT_EQ(segments(), Names{"seg01-r00000000000000122000-0000016000"});
    restart();
    EXPECT_EQ(rangesOf(run->resend(session, {0, 20 * kSecond}).sent), (Ranges{{52'000, 68'000}}));
}

TEST_F(Retention, LeavesASegmentWholeWhenItsRemnantCannotBeTrusted) {
    const SessionEntry session = recordEarlierSession(1, 20);
    freeBytes = 1'000'000;
    run->acknowledge(session, {{kSecond, 19 * kSecond}});
    EXPECT_EQ(segments(), Names{"seg01"});

    freeBytes = 500'000'000'000;
    static int writes;
    writes = 0;
    zv_bb_pwrite = [](int descriptor, const void* bytes, std::size_t length, off_t offset) {
        std::string copy(static_cast<const char*>(bytes), length);
        if (++writes == 2) copy.back() ^= 1; // in the second remnant
        return ::pwrite(descriptor, copy.data(), length, offset);
    };
    EXPECT_EQ(zv_bb_trim(run->box, 0, run->now + 599), 0);
    EXPECT_EQ(zv_bb_trim(run->box, 0, run->now + 600), -1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << "only the segment and its sidecar";
    EXPECT_EQ(zv_bb_trim(run->box, 0, run->now + 1200), 1);
}

TEST_F(Retention, TrimsTheRunningSessionOnlyOnceSettledOrWhenAskedToClear) {
    run->box.settings.segmentFrames = 10 * kSecond;
    const SessionEntry session = run->beginSession(1);
    run->record(11 * kSecond);
    run->acknowledge(session, {{1, 10 * kSecond}});
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"}));
    zv_bb_clear_req(run->box);
    zv_bb_ret_tick(run->box, run->now);
    EXPECT_EQ(segments(), (Names{"seg01-r00000000000000070000-0000004001", "seg02"}));
}

TEST_F(Retention, WithoutMarksDeletesUnconfirmedAudioOnlyAfterAWeekWithoutItsSession) {
    const SessionEntry resumed = recordEarlierSession(1, 1);
    recordEarlierSession(2, 1);
    run->take.sessions.append(resumed);
    run->connect();
    zv_bb_set_limit(run->box, 1e-6);
    daysPassed = 6.9;
    run->runRetention();
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"}));
    EXPECT_TRUE(hasTrouble(trouble::kBlackboxAtLimit));

    daysPassed = 7.1;
    zv_bb_set_limit(run->box, -1);
    run->runRetention();
    EXPECT_EQ(segments(), Names{"seg01"});
    EXPECT_EQ(run->take.figures.limitMb, 15'000);
    EXPECT_FALSE(hasTrouble(trouble::kBlackboxAtLimit));
}

TEST_F(Retention, DeletesAnUnreadableSegmentOnlyWhenOldAndOverTheLimit) {
    recordEarlierSession(1, 1);
    std::filesystem::remove(pathOf("seg01.json"));
    // Left by trims that a crash cut short, as older and as present runs name them, and a plain segment's sidecar.
    for (const char* name : {"seg01-r1.caf.tmp", "seg01-r1.json.tmp.0123456789az", "seg01.json.tmp.0123456789az"})
        ASSERT_FALSE(os::writeFileAtomically(pathOf(name), "unfinished"));
    restart();
    EXPECT_FALSE(std::filesystem::exists(pathOf("seg01-r1.caf.tmp")));
    EXPECT_FALSE(std::filesystem::exists(pathOf("seg01-r1.json.tmp.0123456789az")));
    EXPECT_TRUE(std::filesystem::exists(pathOf("seg01.json.tmp.0123456789az")));
    daysPassed = 8;
    run->runRetention();
    EXPECT_EQ(segments(), Names{"seg01"});
    zv_bb_set_limit(run->box, 1e-6);
    run->runRetention();
    EXPECT_EQ(segments(), Names{});
}

// A save of the take marks that a run never finished, as when it ended while the save hung on its disk, leaves its
// temporary file. The next start removes such files of its own, as their names show, and nothing else like them: no
// link, and no name of another form.
TEST_F(Retention, RemovesAtTheStartTheMarksThatASaveLeftUnfinished) {
    const std::string marks = folder + "/bb-marks.txt";
    const std::string elsewhere = temporary / "elsewhere.txt";
    ASSERT_FALSE(os::writeFileAtomically(elsewhere, "the performer's own"));
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".tmp.0123456789az", true},    {".tmp", true},
        {".tmp.0123456789AZ", false},   {".tmp.0123456789a", false},
        {".tmp.0123456789az.x", false}, {".tmp.link56789abc", false}, // a link at a name of the blackbox's form
    };
    for (const auto& c : cases) {
        if (c.name == ".tmp.link56789abc")
            std::filesystem::create_symlink(elsewhere, marks + c.name);
        else
            ASSERT_FALSE(os::writeFileAtomically(marks + c.name, "s 1"));
    }
    restart();
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(marks + c.name)), !c.removed) << c.name;
    }
    EXPECT_EQ(os::readFile(elsewhere), "the performer's own");
}

TEST_F(Retention, WithMarksKeepsTakesWhatIsNotDescribedYetAndTheRing) {
    const SessionEntry session = recordSixSegmentsOverTheLimit();
    mark(session, {{kSecond, 2 * kSecond}}, 4 * kSecond);
    EXPECT_EQ(segments(), (Names{"seg02", "seg04", "seg05", "seg06"})) << "the take, the ring, and beyond the horizon";
    EXPECT_FALSE(hasTrouble(trouble::kBlackboxAtLimit));
}

// A long list of takes comes in parts, and only part 0 says how far the list is complete: until it has come, none of
// the session counts as outside the takes, whatever the other parts carry where part 0 has its horizon.
TEST_F(Retention, WithMarksInPartsKeepsEveryPartsTakesAndTakesTheHorizonFromPartZero) {
    const SessionEntry session = recordSixSegmentsOverTheLimit();
    mark(session, {{2 * kSecond, 3 * kSecond}}, 5 * kSecond, 1, 2);
    EXPECT_EQ(segments(), (Names{"seg01", "seg02", "seg03", "seg04", "seg05", "seg06"}));
    mark(session, {{kSecond, 2 * kSecond}}, 4 * kSecond, 0, 2);
    EXPECT_EQ(segments(), (Names{"seg02", "seg03", "seg04", "seg05", "seg06"}))
        << "both parts' takes, the ring, and beyond part 0's horizon";
}

TEST_F(Retention, LetsTakesOfASilentSessionGoAfterThirtyDaysCountedAcrossRestarts) {
    const SessionEntry session = recordEarlierSession(1, 1);
    daysPassed = 10;
    mark(session, {{0, kSecond}}, kSecond);
    zv_bb_close(run->box);

    daysPassed = 38;
    restart();
    run->runRetention();
    EXPECT_EQ(segments(), Names{"seg01"});
    EXPECT_EQ(run->take.figures.daysToFirstOrphanTenths, 20);
    daysPassed = 40.1;
    run->runRetention();
    EXPECT_EQ(segments(), Names{});
}

TEST_F(Retention, TakesWhatADamagedMarksFileDoesNotSayForATake) {
    recordEarlierSession(1, 1);
    const std::string contact = std::to_string(std::time(nullptr));
    for (const auto& [takes, kept] : {std::pair{" 1 7", Names{"seg01"}}, {" 0", Names{}}}) {
        ASSERT_FALSE(
            os::writeFileAtomically(folder + "/bb-marks.txt", "# marks\nmode 1\ns 1 0 3 8000 " + contact + takes));
        restart();
        run->box.settings.ringBytes = 0;
        run->runRetention();
        EXPECT_EQ(segments(), kept) << takes;
    }
}

TEST_F(Retention, ReadsNoMarksFileLongerThanTheBlackboxWrites) {
    recordEarlierSession(1, 1);
    // Whole, its lines would let the segment go as outside every take; the rest is a hole that the disk never holds.
    const std::string marks = folder + "/bb-marks.txt";
    ASSERT_FALSE(os::writeFileAtomically(marks, "mode 1\ns 1 0 3 8000 " + std::to_string(std::time(nullptr)) + " 0\n"));
    std::filesystem::resize_file(marks, std::uintmax_t{192} << 20);
    restart();
    run->box.settings.ringBytes = 0;
    run->runRetention();
    EXPECT_EQ(segments(), Names{"seg01"});
    EXPECT_TRUE(run->box.marks.records.empty());
    EXPECT_THAT(logged(), testing::HasSubstr("bb-marks.txt больше"));
    // Set aside, so that saving the marks keeps it.
    EXPECT_THAT(logged(), testing::HasSubstr("отложил как " + marks + ".too-long"));
    EXPECT_EQ(zv_bb_marks_save(run->box), 0);
    EXPECT_EQ(std::filesystem::file_size(marks + ".too-long"), std::uintmax_t{192} << 20);
    EXPECT_LT(std::filesystem::file_size(marks), 1000U);
}

// However many sessions a file names, the start reads no more than the store holds: each costs a search of the store,
// and one more would push out a session just read, saying so in the log.
TEST_F(Retention, ReadsNoMoreSessionsFromAMarksFileThanItsStoreHolds) {
    const std::string contact = std::to_string(std::time(nullptr));
    for (const int named : {257, 20'000}) {
        std::string marks = "mode 1\n";
        for (int session = 1; session <= named; ++session)
            marks += "s " + std::to_string(session) + " 0 3 8000 " + contact + " 1 10 20\n";
        ASSERT_FALSE(os::writeFileAtomically(folder + "/bb-marks.txt", marks));
        const std::size_t before = logged().size();
        restart();
        const std::string said = logged().substr(before);
        const auto& records = run->box.marks.records;
        ASSERT_EQ(records.size(), 256U) << named;
        EXPECT_EQ(records.front().key.session, 1U) << named;
        EXPECT_EQ(records.back().key.session, 256U) << named;
        EXPECT_THAT(said, testing::Not(testing::HasSubstr("меток дублей больше"))) << named;
        EXPECT_THAT(said, testing::HasSubstr("bb-marks.txt прочитан не целиком")) << named;
        EXPECT_EQ(zv_bb_marks_load(run->box, folder), 256) << named;
    }
}

// A session's takes that the blackbox wrote each join the end of what its record holds. Takes out of that order, or
// more than a record holds, each cost a shift of the takes after them: read, a file of them held the start for about
// the square of its size (40,000 takes that all overlap the first of 16,384 took 0.6 s, and the largest file would
// have taken more than ten minutes). They are taken as damaged, and nothing of their session counts as known; the takes
// read before the damage stay, so that a line of the same session in another folder's file does not count it as known
// again.
TEST_F(Retention, ReadsASessionsTakesOnlyInTheOrderThatTheBlackboxWritesThem) {
    const std::string contact = std::to_string(std::time(nullptr));
    const auto ascending = [](std::size_t count) {
        std::string pairs;
        for (std::size_t take = 1; take <= count; ++take)
            pairs += " " + std::to_string(2 * take) + " " + std::to_string(2 * take + 1);
        return pairs;
    };
    const std::string oldFolder = folder + "/old";
    ASSERT_FALSE(os::writeFileAtomically(oldFolder + "/bb-marks.txt", "mode 1\ns 1 0 3 6000 " + contact + " 0\n"));
    const struct {
        const char* what;
        std::string takes;
        bool damaged;
        std::size_t held; ///< takes that the record holds, with one of [10, 20) or [40, 50) first
    } cases[] = {
        {"in order, one beginning where the one before ends", " 3 10 20 20 30 40 50", false, 2},
        {"as many as a record holds", " 16384" + ascending(zv_rsg::kCapacity), false, zv_rsg::kCapacity},
        {"one before the one before it", " 2 40 50 10 20", true, 1},
        {"one overlapping the one before it", " 2 10 20 15 30", true, 1},
        {"one empty after two", " 3 10 20 40 50 60 60", true, 2},
        // In order, so that only their number makes them damaged.
        {"one more than a record holds", " 16385" + ascending(zv_rsg::kCapacity + 1), true, 0},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(
            os::writeFileAtomically(folder + "/bb-marks.txt", "mode 1\ns 1 0 3 8000 " + contact + c.takes + "\n"));
        const std::size_t before = logged().size();
        restart();
        ASSERT_EQ(run->box.marks.records.size(), 1U) << c.what;
        const zv_bbmark& record = run->box.marks.records.front();
        EXPECT_EQ(record.horizon, c.damaged ? 0U : 8000U) << c.what;
        EXPECT_EQ(logged().substr(before).find("прочитан не целиком") != std::string::npos, c.damaged) << c.what;
        EXPECT_EQ(record.takes.ranges.size(), c.held) << c.what;
        if (c.held > 0 && c.held < zv_rsg::kCapacity) {
            EXPECT_THAT(record.takes.ranges.front(),
                        testing::AnyOf(zv_range{10, 20}, zv_range{10, 30}, zv_range{40, 50}))
                << c.what;
        }
        // An older folder's line of the session lowers what is known to its own horizon, and no more after damage.
        if (c.held == 0) continue;
        ASSERT_EQ(zv_bb_marks_load(run->box, oldFolder), 1) << c.what;
        EXPECT_EQ(record.horizon, c.damaged ? 0U : 6000U) << c.what;
    }
}

// Lines of one session, each with as many takes as a record holds: where the takes of each line after the first went
// in one at a time, each shifting the takes after it, a line cost the square of a record's size, and this file, of
// 53 MB, held the start for 22 s. Read in one pass a line, each take is written once.
TEST_F(Retention, ReadsLinesOfOneSessionInAPassOverItsTakesALine) {
    std::string takes = " " + std::to_string(zv_rsg::kCapacity);
    for (std::uint64_t take = 0; take < zv_rsg::kCapacity; ++take)
        takes += " " + std::to_string(10 * take) + " " + std::to_string(10 * take + 5);
    const std::string line = "s 1 0 3 1000000 " + std::to_string(std::time(nullptr)) + takes + "\n";
    std::string marks = "mode 1\n";
    for (int copy = 0; copy < 256; ++copy) marks += line;
    ASSERT_FALSE(os::writeFileAtomically(folder + "/bb-marks.txt", marks));

    const std::size_t before = logged().size();
    restart();
    // A machine that is slow enough, as under a thread sanitizer at a high load, takes longer than the blackbox's
    // patience to read the file, which then counts as unread until a later look reads it in time.
    EXPECT_TRUE(waitUntil(
        [&] {
            zv_bb_marks_read_again(run->box);
            return run->box.marks.unread.empty();
        },
        std::chrono::minutes(2)));
    EXPECT_THAT(logged().substr(before), testing::Not(testing::HasSubstr("прочитан не целиком")));
    const auto& records = run->box.marks.records;
    ASSERT_EQ(records.size(), 1U);
    ASSERT_EQ(records.front().takes.ranges.size(), zv_rsg::kCapacity);
    EXPECT_EQ(records.front().takes.ranges.back(),
              (zv_range{10 * (zv_rsg::kCapacity - 1), 10 * zv_rsg::kCapacity - 5}));
    EXPECT_EQ(records.front().horizon, 1'000'000U);
    EXPECT_LE(records.front().takes.written, 256 * zv_rsg::kCapacity) << "one at a time, 34 billion";
}

// What the blackbox writes at its bounds it reads back whole: as many sessions as its store holds, and one of them
// with as many takes as a record holds, given by the producer in parts of a frame's size.
TEST_F(Retention, ReadsBackWholeTheMarksThatItWritesAtItsBounds) {
    const double now = static_cast<double>(std::time(nullptr));
    std::uint64_t tag = 0;
    for (std::uint32_t part = 0; part * zv_rs::kCapacity < zv_rsg::kCapacity; ++part) {
        zv_mark_msg message{.session = 1, .horizon = 1'000'000, .partIndex = part, .partCount = 128};
        for (int take = 0; take < zv_rs::kCapacity; ++take, tag += 10)
            ASSERT_EQ(zv_rs_add(message.tags, tag, tag + 5), 0);
        zv_bb_mark(run->box, message, now);
    }
    for (std::uint64_t session = 2; session <= 256; ++session)
        zv_bb_mark(run->box, {.session = session, .horizon = 8000, .tags = {}}, now);
    ASSERT_EQ(run->box.marks.records.size(), 256U);
    ASSERT_EQ(run->box.marks.records.front().takes.ranges.size(), zv_rsg::kCapacity);
    ASSERT_EQ(zv_bb_marks_save(run->box), 0);

    const std::size_t before = logged().size();
    restart();
    const std::string said = logged().substr(before);
    EXPECT_THAT(said, testing::Not(testing::HasSubstr("прочитан не целиком")));
    EXPECT_THAT(said, testing::Not(testing::HasSubstr("меток дублей больше")));
    const auto& records = run->box.marks.records;
    ASSERT_EQ(records.size(), 256U);
    EXPECT_EQ(records.front().takes.ranges.size(), zv_rsg::kCapacity);
    EXPECT_EQ(records.front().horizon, 1'000'000U);
    EXPECT_EQ(records.back().key.session, 256U);
    EXPECT_EQ(records.back().horizon, 8000U);
}

TEST_F(Retention, ReadsNoSidecarLongerThanTheBlackboxWritesAndKeepsItsSegment) {
    recordEarlierSession(1, 1);
    // Its keys are all there; what follows them makes it longer than any sidecar the blackbox writes.
    std::filesystem::resize_file(pathOf("seg01.json"), 262'144);
    restart();
    ASSERT_EQ(run->box.inventory.size(), 1U);
    EXPECT_TRUE(run->box.inventory[0].bad);
    EXPECT_THAT(logged(), testing::HasSubstr(pathOf("seg01.json") + " больше 262143 байт"));
    run->box.settings.ringBytes = 0;
    run->runRetention();
    EXPECT_EQ(segments(), Names{"seg01"});
}

TEST_F(Retention, RaisesTheFloorAlarmRatherThanDeleteATake) {
    recordEarlierSession(1, 1);
    for (const auto& [seconds, alarm] : {std::pair{3599, true}, {3959, true}, {3960, false}}) {
        freeBytes = seconds * static_cast<std::int64_t>(kSecond) * 8;
        run->runRetention();
        EXPECT_EQ(hasTrouble(trouble::kBelowFloor), alarm) << seconds;
    }
    EXPECT_EQ(segments(), Names{"seg01"});
}

TEST_F(Retention, CountsTheSegmentBeingWrittenInWhatTheBlackboxHolds) {
    run->beginSession(1);
    run->record(20 * kSecond);
    const std::uint64_t bytes = blackbox::seg_bytes(pathOf("seg01.caf"));
    ASSERT_GT(bytes, 1'000'000U);
    for (const auto& [limit, atLimit] : {std::pair{bytes + 1, false}, {bytes, true}}) {
        run->box.settings.automaticLimit = false;
        run->box.settings.limitBytes = limit;
        run->runRetention();
        EXPECT_EQ(run->take.figures.usedMb, blackbox::wholeMegabytes(bytes));
        EXPECT_EQ(hasTrouble(trouble::kBlackboxAtLimit), atLimit) << limit;
    }
    EXPECT_EQ(segments(), Names{"seg01"});
}

TEST_F(Retention, TrimsTheRunningSessionAtOnceWhenTheSegmentBeingWrittenBringsItToItsLimit) {
    run->box.settings.segmentFrames = 10 * kSecond;
    const SessionEntry session = run->beginSession(1);
    run->record(11 * kSecond);
    const std::uint64_t bytes = blackbox::seg_bytes(pathOf("seg01.caf")) + blackbox::seg_bytes(pathOf("seg02.caf"));
    run->box.settings.automaticLimit = false;
    run->box.settings.limitBytes = bytes + 1;
    run->acknowledge(session, {{1, 10 * kSecond}});
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"})) << "the confirmations have yet to settle";

    run->box.settings.limitBytes = bytes;
    run->runRetention();
    EXPECT_EQ(segments(), (Names{"seg01-r00000000000000070000-0000004001", "seg02"}));
}

TEST(HandOffQueue, GivesEachMessageOnceInOrderAndDropsTheOldestWhenFull) {
    HandOffQueue<int, 3> queue;
    int message = 0;
    EXPECT_FALSE(queue.pop(message));
    for (const int pushed : {1, 2, 3, 4, 5}) queue.push(pushed);
    std::vector<int> popped;
    while (queue.pop(message)) popped.push_back(message);
    EXPECT_EQ(popped, (std::vector{3, 4, 5}));
    EXPECT_EQ(queue.overflows(), 2U);

    queue.push(6); // after the queue was emptied
    ASSERT_TRUE(queue.pop(message));
    EXPECT_EQ(message, 6);
    EXPECT_FALSE(queue.pop(message));
}

TEST(HandOffQueue, LosesNoMessageThatAnotherThreadPushesWhileItIsEmptied) {
    constexpr int kMessages = 200'000;
    HandOffQueue<int, 8> queue;
    std::vector<int> popped;
    std::atomic<bool> pushed = false;
    std::jthread pusher([&] {
        for (int i = 1; i <= kMessages; ++i) queue.push(i);
        pushed = true;
    });
    for (int message = 0; !pushed;) {
        if (queue.pop(message)) popped.push_back(message);
    }
    pusher.join();
    for (int message = 0; queue.pop(message);) popped.push_back(message);
    EXPECT_EQ(popped.size() + queue.overflows(), std::size_t{kMessages});
    EXPECT_EQ(std::ranges::adjacent_find(popped, std::greater_equal()), popped.end()) << "each once, in order";
    ASSERT_FALSE(popped.empty());
    EXPECT_EQ(popped.back(), kMessages);
}

TEST(VolumeSpace, GivesTheSystemsFiguresFromOneQuestionOrEachHooksOwn) {
    const TempFolder folder;
    const blackbox::VolumeSpace space = blackbox::volumeSpace(folder.path().c_str());
    EXPECT_GT(space.freeBytes, 0);
    EXPECT_EQ(space.totalBytes, blackbox::volumeBytes(folder.path().c_str()));
    EXPECT_LE(space.freeBytes, space.totalBytes);

    const blackbox::VolumeSpace missing = blackbox::volumeSpace((folder.path() / "missing").c_str());
    EXPECT_EQ(missing.freeBytes, -1);
    EXPECT_EQ(missing.totalBytes, -1);

    zv_bb_disk_free = [](const char*, int*) -> std::int64_t { return 7; };
    const blackbox::VolumeSpace hooked = blackbox::volumeSpace(folder.path().c_str());
    zv_bb_disk_free = nullptr;
    EXPECT_EQ(hooked.freeBytes, 7);
    EXPECT_EQ(hooked.totalBytes, space.totalBytes);
}

TEST(Remnants, AreWidenedMergedAndLimitedInNumber) {
    const blackbox::Settings settings{.trimMarginFrames = 5, .trimMergeGapFrames = 10};
    zv_rs mayGo = Recorder::tagset({}, {{103, 123}, {124, 145}, {146, 900}}).tags;
    EXPECT_EQ(blackbox::rest_in({100, 200}, mayGo, settings), (Ranges{{100, 129}, {140, 151}}));
    for (std::uint64_t hole = 0; hole < 63; ++hole) zv_rs_add(mayGo, 1000 + 100 * hole, 1099 + 100 * hole);
    EXPECT_EQ(blackbox::rest_in({100, 10'000}, mayGo, settings), Ranges());
}

} // namespace
} // namespace zv::test
