#include "engine/blackbox/files.h"
#include "engine/blackbox/recorder.h"
#include "support/basics/wait.h"
#include "support/system/namespaces.h"
#include "support/system/threads.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPatienceOnALoadedMachine = std::chrono::seconds(4);

/// A call of the blackbox's on the chosen folder's disk, other than a read or write of samples, that hangs there.
enum class Hanging { freeSpace, open, openSegment, rename, unlink, sync, close, look };

/// The chosen folder's disk, dying: while `hanging` is set, its call of the kind that the test picked blocks, for 8 s
/// at the most, as a failing USB disk's or an unreachable network mount's do, and then goes through.
std::atomic<bool> hanging{false};
std::atomic<int> hangingCalls{0};
dev_t dyingDisk = 0;
std::string dyingFolder;

bool isOnTheDyingDisk(int descriptor) {
    struct stat status{};
    return hanging && ::fstat(descriptor, &status) == 0 && status.st_dev == dyingDisk;
}

void hang() {
    ++hangingCalls;
    static_cast<void>(waitUntil([] { return !hanging; }, std::chrono::seconds(8)));
    --hangingCalls;
}

std::int64_t freeSpaceAfterTheHang(const char* path, int*) {
    if (hanging && std::string_view(path).starts_with(dyingFolder)) hang();
    return 500'000'000'000;
}

int openAfterTheHang(int folder, const char* name, int flags, mode_t mode) {
    if (isOnTheDyingDisk(folder)) hang();
    return ::openat(folder, name, flags, mode);
}

/// Only the opening of a new segment hangs: the segment that it makes once it returns is left without a sidecar.
int segmentOpenAfterTheHang(int folder, const char* name, int flags, mode_t mode) {
    if (std::string_view(name).ends_with(".caf") && (flags & O_CREAT) != 0 && isOnTheDyingDisk(folder)) hang();
    return ::openat(folder, name, flags, mode);
}

int renameAfterTheHang(int fromFolder, const char* from, int toFolder, const char* to) {
    if (isOnTheDyingDisk(fromFolder)) hang();
    return ::renameat(fromFolder, from, toFolder, to);
}

int unlinkAfterTheHang(int folder, const char* name, int flags) {
    if (isOnTheDyingDisk(folder)) hang();
    return ::unlinkat(folder, name, flags);
}

int syncAfterTheHang(int descriptor) {
    if (isOnTheDyingDisk(descriptor)) hang();
    return ::fsync(descriptor);
}

int closeAfterTheHang(int descriptor) {
    if (isOnTheDyingDisk(descriptor)) hang();
    return ::close(descriptor);
}

int lookAfterTheHang(int descriptor, struct stat* status) {
    if (isOnTheDyingDisk(descriptor)) hang();
    return ::fstat(descriptor, status);
}

/// The look whether a folder is a disk's own, or at which mount an open file lies, on the dying disk while `hanging` is
/// set.
int statxAfterTheHang(int folder, const char* name, int flags, unsigned int mask, struct statx* status) {
    if (isOnTheDyingDisk(folder)) hang();
    return ::statx(folder, name, flags, mask, status);
}

/// The chosen folder's disk, which dies, and the fallback folder on a disk of its own.
class DyingDisk : public BlackboxTest {
protected:
    bool mountFallback() {
        if (!inOwnNamespaces()) return false;
        mountDiskOfItsOwn(fallback);
        struct stat status{};
        EXPECT_EQ(::stat(folder.c_str(), &status), 0);
        dyingDisk = status.st_dev;
        dyingFolder = folder;
        return true;
    }

    ~DyingDisk() override {
        hanging = false;
        EXPECT_TRUE(waitUntil([] { return hangingCalls == 0; }));
        zv_bb_openat = nullptr;
        zv_bb_renameat = nullptr;
        zv_bb_unlinkat = nullptr;
        zv_bb_fsync = nullptr;
        zv_bb_statx = nullptr;
        zv_bb_closefd = nullptr;
        zv_bb_mkdirat = nullptr;
        zv_bb_fstat = nullptr;
    }

    /// A run that records in the dying disk's folder, with the fallback folder on a disk of its own.
    void restartWithTheFallback() {
        restart([&](zv_bb& box) {
            zv_bb_add_old_dir(box, fallback);
            zv_bb_set_fallback(box, fallback);
        });
    }

    static constexpr int kTurns = 40;
    static constexpr std::uint64_t kTurnFrames = 160;

    /// Whether `kTurns` turns held up none for longer than a call on a disk is waited for, and all of them together for
    /// no longer than two: one call waited for, and every further one on that disk failed at once.
    testing::AssertionResult turnsHeldUpByNoDisk() {
        Clock::duration longest{};
        Clock::duration total{};
        for (int turns = 0; turns < kTurns; ++turns) {
            const Clock::duration took = turn(kTurnFrames);
            longest = std::max(longest, took);
            total += took;
        }
        if (longest < kPatienceOnALoadedMachine && total < 2 * kPatienceOnALoadedMachine)
            return testing::AssertionSuccess();
        using std::chrono::milliseconds;
        return testing::AssertionFailure()
               << "the longest turn took " << duration_cast<milliseconds>(longest).count() << " ms, all of them "
               << duration_cast<milliseconds>(total).count() << " ms";
    }

    std::string fallback = temporary / "fallback";

    /// One turn of the blackbox thread, its last write handed over and every chore due, as long as it took.
    Clock::duration turn(std::uint64_t frames) {
        const Clock::time_point start = Clock::now();
        run->capture(frames);
        static_cast<void>(zv_bb_step(run->box, LastWrite::handedOver));
        zv_bb_disk_tick(run->box, run->now += 11);
        zv_bb_away_tick(run->box, run->now);
        zv_bb_ret_tick(run->box, run->now);
        zv_bb_write_json(run->box);
        return Clock::now() - start;
    }
};

class HangingCall : public DyingDisk, public testing::WithParamInterface<Hanging> {
protected:
    /// The fallback folder, and the disk's call of the kind that the test names made to hang.
    bool mountFallbackAndHang() {
        if (!mountFallback()) return false;
        switch (GetParam()) {
        case Hanging::freeSpace: zv_bb_disk_free = freeSpaceAfterTheHang; break;
        case Hanging::open: zv_bb_openat = openAfterTheHang; break;
        case Hanging::openSegment: zv_bb_openat = segmentOpenAfterTheHang; break;
        case Hanging::rename: zv_bb_renameat = renameAfterTheHang; break;
        case Hanging::unlink: zv_bb_unlinkat = unlinkAfterTheHang; break;
        case Hanging::sync: zv_bb_fsync = syncAfterTheHang; break;
        case Hanging::close: zv_bb_closefd = closeAfterTheHang; break;
        case Hanging::look: zv_bb_fstat = lookAfterTheHang; break;
        }
        return true;
    }
};

// The chosen folder's disk begins to hang on one kind of call mid-take: a look at its free space, an open (of a new
// segment or of a sidecar's temporary file, or of a new segment alone, which then makes it with no sidecar), a
// sidecar's rename, the removal of a segment that the producer confirmed, the sync of the producer's take marks, or the
// close of the segment that the new session ends, or the look at that segment's file for what tells it from another. No
// turn waits for it longer than a write of samples would be waited for, writing moves to the fallback folder while the
// ring still holds what the disk did not take, the end of the run waits for no disk either, and the next run resends
// every frame of the take that went on meanwhile, none of them lost.
TEST_P(HangingCall, HoldsUpNoTurnAndLosesNoFrame) {
    if (!mountFallbackAndHang()) return;
    restartWithTheFallback();
    const SessionEntry first = run->beginSession(1);
    EXPECT_EQ(run->record(1000), 1000);
    zv_bb_write_json(run->box);

    hanging = true;
    const SessionEntry second = run->beginSession(2);
    run->acknowledge(first, {{0, 1000}});
    // The producer's take marks, which are saved synced.
    run->take.producerMarks = ProducerMarks::sent;
    run->take.marks.push({.session = second.session, .horizon = 0, .tags = Recorder::tagset(second, {{0, 100}}).tags});
    EXPECT_TRUE(turnsHeldUpByNoDisk());
    EXPECT_TRUE(run->box.writer.path.starts_with(fallback)) << run->box.writer.path;

    const Clock::time_point closing = Clock::now();
    zv_bb_close(run->box);
    EXPECT_LT(Clock::now() - closing, kPatienceOnALoadedMachine);
    EXPECT_GT(hangingCalls, 0) << "the disk let go before the end: the test proves nothing";

    hanging = false;
    ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk); }));
    // What the opening that was given up made once it returned is removed on the disk's thread: it stayed with no
    // sidecar, and each start counted it as a take that it could neither read nor resend.
    const bool openedASegment = GetParam() == Hanging::openSegment;
    if (openedASegment) EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(pathOf("seg02.caf")); }));
    restart([&](zv_bb& box) { zv_bb_add_old_dir(box, fallback); });
    for (const zv_bbseg& segment : run->box.inventory) EXPECT_FALSE(openedASegment && segment.bad) << segment.path;
    EXPECT_TRUE(run->resendsWhole(second, {0, kTurns * kTurnFrames}));
    zv_bb_close(run->box);
    EXPECT_TRUE(unmountOnceFree(fallback));
}

INSTANTIATE_TEST_SUITE_P(Calls, HangingCall,
                         testing::Values(Hanging::freeSpace, Hanging::open, Hanging::openSegment, Hanging::rename,
                                         Hanging::unlink, Hanging::sync, Hanging::close, Hanging::look),
                         [](const auto& info) {
                             switch (info.param) {
                             case Hanging::freeSpace: return "FreeSpace";
                             case Hanging::open: return "Open";
                             case Hanging::openSegment: return "OpenOfASegment";
                             case Hanging::rename: return "Rename";
                             case Hanging::unlink: return "Unlink";
                             case Hanging::sync: return "Sync";
                             case Hanging::close: return "Close";
                             case Hanging::look: return "LookAtTheSegmentThatCloses";
                             }
                             return "";
                         });

/// What hangs on the dying disk after another user removed the open segment there.
enum class AfterTheRemoval {
    removalOfItsSidecar, ///< The removal of the sidecar at the old name, once the copy has caught up.
    lookAtTheOpenFile,   ///< A look at an open file: the removed one, or the new file that the segment moves to.
    lookAtItsMount,      ///< The look at which mount the removed file lies on.
};

class RemovedSegment : public DyingDisk, public testing::WithParamInterface<AfterTheRemoval> {};

// The open segment is removed from the chosen folder's disk, which then hangs on one kind of call: the turn that finds
// the name leading nowhere looks where the file went, the segment moves to a new file there, whose number on the disk
// is looked at, and once the copy has caught up, its sidecar at the old name is removed. No turn waits for the disk
// longer than for any call on it (a turn waited 8 s for each), writing goes on in the fallback folder, and the next run
// resends every frame of the take, none lost: all of it where the copy caught up, and what went on after the removal
// where the disk hung before the copy began, as the removed file holds the rest.
TEST_P(RemovedSegment, HoldsUpNoTurnOnADiskThatHangs) {
    if (!mountFallback()) return;
    restartWithTheFallback();
    const SessionEntry session = run->beginSession(1);
    EXPECT_EQ(run->record(1000), 1000);
    zv_bb_write_json(run->box);

    const bool copied = GetParam() == AfterTheRemoval::removalOfItsSidecar;
    if (copied) zv_bb_unlinkat = unlinkAfterTheHang;
    if (GetParam() == AfterTheRemoval::lookAtTheOpenFile) zv_bb_fstat = lookAfterTheHang;
    if (GetParam() == AfterTheRemoval::lookAtItsMount) zv_bb_statx = statxAfterTheHang;
    hanging = true;
    ASSERT_EQ(::unlink(pathOf("seg01.caf").c_str()), 0);
    EXPECT_TRUE(turnsHeldUpByNoDisk());
    EXPECT_TRUE(run->box.writer.path.starts_with(fallback)) << run->box.writer.path;
    EXPECT_GT(hangingCalls, 0) << "the disk let go before the move ended: the test proves nothing";
    zv_bb_close(run->box);

    hanging = false;
    ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk); }));
    // A removal given up was made once the disk answered.
    if (copied) EXPECT_FALSE(std::filesystem::exists(pathOf("seg01.json")));
    restart([&](zv_bb& box) { zv_bb_add_old_dir(box, fallback); });
    EXPECT_TRUE(run->resendsWhole(session, {copied ? 0U : 1000U, 1000 + kTurns * kTurnFrames}));
    zv_bb_close(run->box);
    EXPECT_TRUE(unmountOnceFree(fallback));
}

INSTANTIATE_TEST_SUITE_P(Hangs, RemovedSegment,
                         testing::Values(AfterTheRemoval::removalOfItsSidecar, AfterTheRemoval::lookAtTheOpenFile,
                                         AfterTheRemoval::lookAtItsMount),
                         [](const auto& info) {
                             switch (info.param) {
                             case AfterTheRemoval::removalOfItsSidecar: return "TheRemovalOfItsSidecar";
                             case AfterTheRemoval::lookAtTheOpenFile: return "TheLookAtTheOpenFile";
                             case AfterTheRemoval::lookAtItsMount: return "TheLookAtItsMount";
                             }
                             return "";
                         });

/// The making of a folder on the dying disk, while `hanging` is set.
int mkdiratAfterTheHang(int folder, const char* name, mode_t mode) {
    if (hanging && (folder == AT_FDCWD ? std::string_view(name).starts_with(dyingFolder) : isOnTheDyingDisk(folder)))
        hang();
    return ::mkdirat(folder, name, mode);
}

/// How long `work` took.
template <class Work>
Clock::duration timeOf(Work work) {
    const Clock::time_point start = Clock::now();
    work();
    return Clock::now() - start;
}

// The first opening of a folder on a disk that hangs, as a disk's thread makes it for a folder come back, hangs in
// the look whether the folder is a disk's own. Meanwhile the blackbox thread still learns at once which disk each
// folder that it knows stands on, as it does before every call that it bounds.
TEST_F(DyingDisk, HoldsUpNoLookAtTheDiskOfAFolderWhileTheFirstOpeningOfAnotherHangs) {
    const std::string known = temporary / "known";
    const std::string opening = temporary / "opening";
    std::filesystem::create_directories(known);
    std::filesystem::create_directories(opening);
    ASSERT_TRUE(blackbox::openFolder(known));
    struct stat status{};
    ASSERT_EQ(::stat(opening.c_str(), &status), 0);
    dyingDisk = status.st_dev;
    zv_bb_statx = statxAfterTheHang;
    hanging = true;

    std::jthread opener([&] { static_cast<void>(blackbox::openFolder(opening)); });
    ASSERT_TRUE(waitUntil([] { return hangingCalls > 0; }));
    const Clock::time_point asked = Clock::now();
    EXPECT_TRUE(blackbox::knownDiskOf(known).has_value());
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
    EXPECT_GT(hangingCalls, 0) << "the opening let go first: the test proves nothing";
    hanging = false;
    opener.join();
    EXPECT_EQ(blackbox::knownDiskOf(opening), std::optional(status.st_dev));
}

// The recordings folder's disk hangs while the engine starts: on its opens, where the folder was opened before, or at
// the folder's first opening (here through a link of the user's own), before the blackbox can know which disk it is.
// The start waits for it no longer than for any call on a disk, the scan of the earlier run's segments there gives up
// in time and is not tried again while the disk hangs, the first take goes to the fallback folder, and the earlier
// run's segments are read once the disk answers, none of their frames lost.
TEST_F(DyingDisk, StartsAndRecordsWhileTheRecordingsDiskHangs) {
    if (!mountFallback()) return;
    const std::string linked = temporary / "linked";
    std::filesystem::create_directory_symlink(folder, linked);
    const struct {
        const char* what;
        std::string recordings;
        bool firstOpening;
        std::uint64_t session;
    } cases[] = {
        {"its opens", folder, false, 1},
        {"its first opening", linked, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const SessionEntry earlier = run->beginSession(c.session);
        EXPECT_EQ(run->record(1000), 1000);
        zv_bb_write_json(run->box);

        if (c.firstOpening)
            zv_bb_statx = statxAfterTheHang;
        else
            zv_bb_openat = openAfterTheHang;
        hanging = true;
        const Clock::duration starting = timeOf([&] {
            run = std::make_unique<Recorder>(c.recordings, "card", log.get(), [&](zv_bb& box) {
                zv_bb_add_old_dir(box, fallback);
                zv_bb_set_fallback(box, fallback);
            });
        });
        EXPECT_LT(starting, kPatienceOnALoadedMachine);
        const SessionEntry later = run->beginSession(c.session + 1);
        EXPECT_EQ(run->record(1000), 1000);
        EXPECT_TRUE(run->box.writer.path.starts_with(fallback)) << run->box.writer.path;
        EXPECT_LT(timeOf([&] { zv_bb_away_tick(run->box, run->now += 11); }), std::chrono::seconds(1));
        EXPECT_GT(hangingCalls, 0) << "the disk let go before the take: the test proves nothing";

        hanging = false;
        ASSERT_TRUE(waitUntil([&] {
            return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk) && !run->box.calls.hangsIn(c.recordings);
        }));
        zv_bb_away_tick(run->box, run->now += 11);
        EXPECT_EQ(rangesOf(run->resend(earlier, {0, 1000}).sent), (Ranges{{0, 1000}}));
        EXPECT_EQ(rangesOf(run->resend(later, {0, 1000}).sent), (Ranges{{0, 1000}}));
        zv_bb_close(run->box);
        zv_bb_statx = nullptr;
        zv_bb_openat = nullptr;
    }
    EXPECT_TRUE(unmountOnceFree(fallback));
}

// The folder chosen in an earlier run, which the engine reads though it records elsewhere now, hangs at its first
// opening, here reached through a link of the user's own. The start waits for it no longer than for any call on a
// disk, and once the disk answers the earlier run's segments there are read and resent, none of their frames lost.
TEST_F(DyingDisk, StartsWhileTheFirstOpeningOfAFolderChosenBeforeHangs) {
    const std::string before = temporary / "before";
    const std::string linked = temporary / "linked-before";
    run = std::make_unique<Recorder>(before, "card", log.get());
    const SessionEntry earlier = run->beginSession(1);
    EXPECT_EQ(run->record(1000), 1000);
    zv_bb_write_json(run->box);
    zv_bb_close(run->box);
    std::filesystem::create_directory_symlink(before, linked);
    struct stat status{};
    ASSERT_EQ(::stat(before.c_str(), &status), 0);
    dyingDisk = status.st_dev;

    zv_bb_statx = statxAfterTheHang;
    hanging = true;
    const Clock::duration starting = timeOf([&] { restart([&](zv_bb& box) { zv_bb_add_prev_dir(box, linked); }); });
    EXPECT_LT(starting, kPatienceOnALoadedMachine);
    EXPECT_GT(hangingCalls, 0) << "the disk let go before the start ended: the test proves nothing";
    EXPECT_LT(timeOf([&] { zv_bb_away_tick(run->box, run->now += 11); }), std::chrono::seconds(1));

    hanging = false;
    ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsIn(linked); }));
    zv_bb_away_tick(run->box, run->now += 11);
    EXPECT_EQ(rangesOf(run->resend(earlier, {0, 1000}).sent), (Ranges{{0, 1000}}));
    zv_bb_close(run->box);
}

// A folder that the blackbox makes, on a disk that hangs while it does: the recordings folder at the engine's start,
// or the fallback folder, on a disk of its own, when a full disk moves writing there mid-take. Neither the start nor a
// turn waits for it longer than for any call on a disk, the next look does not wait for it again while it hangs, and
// once the disk answers the folder is made and every frame of the take is resent, none lost.
TEST_F(DyingDisk, MakesItsFoldersOnADiskThatHangsWithoutWaitingForIt) {
    if (!mountFallback()) return;
    zv_bb_mkdirat = mkdiratAfterTheHang;
    struct Case {
        const char* what;
        std::string recordings;
        std::string fallback;
        std::string hangingFolder;
    };
    const Case cases[] = {
        {"the recordings folder", temporary / "unmade" / "takes", fallback, temporary / "unmade"},
        {"the fallback folder", folder, fallback + "/unmade/takes", fallback + "/unmade"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat status{};
        ASSERT_EQ(::stat(blackbox::folderOf(c.hangingFolder).c_str(), &status), 0);
        dyingDisk = status.st_dev;
        dyingFolder = c.hangingFolder;
        const bool atTheStart = c.recordings != folder;
        hanging = atTheStart;
        const Clock::duration starting = timeOf([&] {
            run = std::make_unique<Recorder>(c.recordings, "card", log.get(), [&](zv_bb& box) {
                zv_bb_add_old_dir(box, c.fallback);
                zv_bb_set_fallback(box, c.fallback);
            });
        });
        EXPECT_LT(starting, kPatienceOnALoadedMachine);
        const SessionEntry session = run->beginSession(1);
        EXPECT_EQ(run->record(1000), 1000);
        hanging = true;
        failingWrites = atTheStart ? 0 : 1;
        Clock::duration longest{};
        for (int turn = 0; turn < 5; ++turn) {
            longest = std::max(longest, timeOf([&] {
                                   static_cast<void>(run->record(100));
                                   zv_bb_away_tick(run->box, run->now += 11);
                               }));
        }
        EXPECT_LT(longest, kPatienceOnALoadedMachine);
        EXPECT_GT(hangingCalls, 0) << "the disk let go before the take: the test proves nothing";

        hanging = false;
        const std::string& made = atTheStart ? c.recordings : c.fallback;
        ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsIn(made); }));
        for (int turn = 0; turn < 3; ++turn) {
            static_cast<void>(run->record(0));
            zv_bb_away_tick(run->box, run->now += 11);
        }
        EXPECT_FALSE(run->box.folders.unmade);
        EXPECT_TRUE(std::filesystem::is_directory(made));
        EXPECT_TRUE(run->resendsWhole(session, {0, 1500}));
        zv_bb_close(run->box);
    }
    EXPECT_TRUE(unmountOnceFree(fallback));
}

// The take marks of the recordings folder could not be read at the engine's start while its disk hung. A save of
// this run's marks meanwhile does not replace them, and the first save once the disk answers reads and merges them
// first, so that the file then holds the earlier run's sessions beside this run's.
TEST_F(DyingDisk, ReadsTheMarksThatItsDiskKeptAtTheStartBeforeASaveReplacesThem) {
    if (!mountFallback()) return;
    const auto mark = [&](std::uint64_t session) {
        const zv_mark_msg message{.session = session,
                                  .t0 = 0,
                                  .epoch = 3,
                                  .horizon = 0,
                                  .tags = Recorder::tagset({.session = session}, {{0, 100}}).tags};
        zv_bb_mark(run->box, message, blackbox::wallSeconds());
    };
    mark(1);
    ASSERT_EQ(zv_bb_marks_save(run->box), 0);
    zv_bb_close(run->box);
    const std::string marks = folder + "/bb-marks.txt";
    const std::string earlier = os::readFile(marks).value_or("");
    ASSERT_NE(earlier, "");

    zv_bb_openat = openAfterTheHang;
    hanging = true;
    restart();
    mark(2);
    EXPECT_NE(zv_bb_marks_save(run->box), 0) << "the earlier run's marks are not read yet";
    EXPECT_EQ(os::readFile(marks).value_or(""), earlier);
    EXPECT_GT(hangingCalls, 0) << "the disk let go first: the test proves nothing";

    hanging = false;
    ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk); }));
    ASSERT_EQ(zv_bb_marks_save(run->box), 0);
    EXPECT_TRUE(run->box.marks.unread.empty());
    zv_bb_close(run->box);
    restart();
    EXPECT_NE(run->box.marks.find({1, 0}), nullptr);
    EXPECT_NE(run->box.marks.find({2, 0}), nullptr);
    zv_bb_close(run->box);
    EXPECT_TRUE(unmountOnceFree(fallback));
}

/// A read of a sidecar on the dying disk, while `hanging` is set.
int sidecarReadAfterTheHang(int folder, const char* name, int flags, mode_t mode) {
    if (std::string_view(name).ends_with(".json") && (flags & O_ACCMODE) == O_RDONLY && isOnTheDyingDisk(folder))
        hang();
    return ::openat(folder, name, flags, mode);
}

/// The removal of the segment that a trim replaces, after which the disk begins to hang.
int removalThenHang(int folder, const char* name, int flags) {
    const int removed = ::unlinkat(folder, name, flags);
    if (std::string_view(name).ends_with("seg01.caf")) hanging = true;
    return removed;
}

/// A trim of the segment of an earlier run that the producer then confirms but for two parts, whose remnants keep
/// 56,000 and 12,000 frames. Where the trim is made on a disk that hangs, one call is waited for.
class TrimOnADyingDisk : public DyingDisk {
protected:
    SessionEntry recordInto(const std::string& recordings) {
        folder = recordings;
        restart();
        const SessionEntry session = run->beginSession(1);
        EXPECT_EQ(run->record(20 * kSecond), 20 * kSecond);
        zv_bb_close(run->box);
        restart();
        struct stat status{};
        EXPECT_EQ(::stat(folder.c_str(), &status), 0);
        dyingDisk = status.st_dev;
        return session;
    }

    /// How long the producer's confirmation took, with the trim that it brings.
    Clock::duration confirm(const SessionEntry& session) {
        return timeOf([&] { run->acknowledge(session, {{0, 2 * kSecond}, {8 * kSecond, 19 * kSecond}}); });
    }

    /// Once the disk that hung answers, and as many looks at the folders as it takes.
    void afterTheHang() {
        hanging = false;
        ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk); }));
        for (int look = 0; look < 3; ++look) zv_bb_away_tick(run->box, run->now += 11);
    }

    const Names remnants{"seg01-r00000000000000082000-0000056000", "seg01-r00000000000000218000-0000012000"};
    /// The first part that the producer leaves unconfirmed.
    static constexpr zv_range kUnconfirmed{2 * kSecond, 8 * kSecond};
};

// The disk hangs as a trim reads the segment's sidecar, or, once the trim has removed the segment, as it lists the
// remnants that it wrote. The confirmation waits for it no longer than for any call on a disk, and once the disk
// answers the trim is made again, or its remnants are listed, aging with the segment that they came from, and every
// frame that the producer has not confirmed is resent, none lost. Meanwhile, a request for frames that no listed
// segment holds waits rather than hears "none".
TEST_F(TrimOnADyingDisk, WaitsForNoDiskThatHangsAndListsItsRemnantsOnceItAnswers) {
    const struct {
        const char* what;
        bool fromTheStart;
    } cases[] = {{"at the sidecar's reading", true}, {"at the remnants' listing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionEntry session = recordInto(temporary / (c.fromTheStart ? "read" : "listed"));
        const auto modified = std::filesystem::last_write_time(pathOf("seg01.caf"));
        zv_bb_openat = sidecarReadAfterTheHang;
        zv_bb_unlinkat = c.fromTheStart ? nullptr : removalThenHang;
        hanging = c.fromTheStart;
        EXPECT_LT(confirm(session), kPatienceOnALoadedMachine);
        EXPECT_GT(hangingCalls, 0) << "the disk let go before the trim ended: the test proves nothing";
        EXPECT_TRUE(rangesOf(run->resend(session, kUnconfirmed).refused).empty());

        afterTheHang();
        run->now += 600;
        run->runRetention();
        EXPECT_EQ(segments(), remnants);
        for (const std::string& name : remnants) {
            const auto listed = std::ranges::find(run->box.inventory, pathOf(name + ".caf"), &zv_bbseg::path);
            ASSERT_NE(listed, run->box.inventory.end()) << name;
            EXPECT_FALSE(listed->gone || listed->bad) << name;
            EXPECT_LT(std::chrono::abs(std::filesystem::last_write_time(listed->path) - modified),
                      std::chrono::seconds(1));
        }
        EXPECT_TRUE(run->resendsWhole(session, kUnconfirmed));
        zv_bb_close(run->box);
        zv_bb_openat = nullptr;
        zv_bb_unlinkat = nullptr;
    }
}

/// The removal of the segment that a trim replaces, on the dying disk while `hanging` is set: it is made once the hang
/// ends.
int segmentRemovalAfterTheHang(int folder, const char* name, int flags) {
    if (std::string_view(name).ends_with("seg01.caf") && isOnTheDyingDisk(folder)) hang();
    return ::unlinkat(folder, name, flags);
}

// The disk hangs as a trim, its remnants written, removes the segment: the trim gives the removal up, which is made
// once the disk answers. The segment then counts as trimmed, gone with its files, at the next pass, and each frame that
// the producer has not confirmed is resent from the remnants, none lost (its record stayed, with no file, and each pass
// tried the trim again).
TEST_F(TrimOnADyingDisk, CountsTheSegmentWhoseRemovalItGaveUpAsTrimmedOnceItsDiskAnswers) {
    const SessionEntry session = recordInto(temporary / "removed");
    zv_bb_unlinkat = segmentRemovalAfterTheHang;
    hanging = true;
    EXPECT_LT(confirm(session), kPatienceOnALoadedMachine);
    EXPECT_GT(hangingCalls, 0) << "the disk let go before the trim ended: the test proves nothing";
    EXPECT_TRUE(rangesOf(run->resend(session, kUnconfirmed).refused).empty());

    afterTheHang();
    EXPECT_EQ(segments(), remnants);
    run->now += 600;
    run->runRetention();
    const auto segment = std::ranges::find(run->box.inventory, pathOf("seg01.caf"), &zv_bbseg::path);
    ASSERT_NE(segment, run->box.inventory.end());
    EXPECT_TRUE(segment->gone && segment->trimmed);
    EXPECT_EQ(run->box.totals.trimmed.segments, 1U);
    EXPECT_TRUE(run->resendsWhole(session, kUnconfirmed));
    zv_bb_close(run->box);
}

/// The making of a remnant's audio file on the dying disk, while `hanging` is set.
int remnantMakingAfterTheHang(int folder, const char* name, int flags, mode_t mode) {
    if (std::string_view(name).find(".caf.tmp.") != std::string_view::npos && (flags & O_CREAT) != 0 &&
        isOnTheDyingDisk(folder))
        hang();
    return ::openat(folder, name, flags, mode);
}

/// A remnant's audio put in place on the dying disk, while `hanging` is set: the rename is made once the hang ends.
int remnantInstallAfterTheHang(int fromFolder, const char* from, int toFolder, const char* to) {
    if (std::string_view(from).find(".caf.tmp.") != std::string_view::npos && isOnTheDyingDisk(fromFolder)) hang();
    return ::renameat(fromFolder, from, toFolder, to);
}

// The disk hangs as a trim makes a remnant's file, or as it puts the remnant in place, and the trim gives the call up
// and fails. The call runs on, and leaves what the trim could not remove: the remnant's temporary file, or the remnant
// itself beside the segment that holds all its frames. Once the disk answers, the folder is read again: the temporary
// file is removed, and the remnant is removed as a copy of the segment, as it is at the next start; the trim is made
// later, and no frame is lost. A remnant whose segment went meanwhile holds frames that nothing else does, and stays.
TEST_F(TrimOnADyingDisk, RemovesWhatAGivenUpCallLeftOnceItsDiskAnswers) {
    enum class After { aLook, aStart, aStartWithoutTheSegment };
    const struct {
        const char* what;
        bool installs;
        After after;
    } cases[] = {
        {"the remnant's making, at the next look", false, After::aLook},
        {"the remnant's putting in place, at the next look", true, After::aLook},
        {"the remnant's putting in place, at the next start", true, After::aStart},
        {"the remnant's putting in place, its segment gone", true, After::aStartWithoutTheSegment},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionEntry session = recordInto(temporary / std::to_string(++number));
        if (c.installs)
            zv_bb_renameat = remnantInstallAfterTheHang;
        else
            zv_bb_openat = remnantMakingAfterTheHang;
        hanging = true;
        EXPECT_LT(confirm(session), kPatienceOnALoadedMachine);
        EXPECT_GT(hangingCalls, 0) << "the disk let go before the trim ended: the test proves nothing";
        EXPECT_EQ(segments(), Names{"seg01"});

        if (c.after == After::aLook) {
            afterTheHang();
        } else {
            hanging = false;
            ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk); }));
            if (c.after == After::aStartWithoutTheSegment) {
                for (const char* name : {"seg01.caf", "seg01.json"}) std::filesystem::remove(pathOf(name));
            }
            restart();
        }
        const bool kept = c.after == After::aStartWithoutTheSegment;
        EXPECT_EQ(segments(), kept ? Names{remnants[0]} : Names{"seg01"});
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
        if (kept) {
            EXPECT_TRUE(run->resendsWhole(session, kUnconfirmed));
        } else {
            run->now += 600;
            run->acknowledge(session, {{0, 2 * kSecond}, {8 * kSecond, 19 * kSecond}});
            EXPECT_EQ(segments(), remnants);
            EXPECT_TRUE(run->resendsWhole(session, kUnconfirmed));
        }
        zv_bb_close(run->box);
        zv_bb_openat = nullptr;
        zv_bb_renameat = nullptr;
    }
}

/// A read of a remnant's audio that is being checked fails, as on a disk that gives back other bytes than it took.
ssize_t remnantCheckFails(int descriptor, void* bytes, std::size_t length, off_t offset) {
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t size = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (size > 0 && std::string_view(target.data(), size).find(".caf.tmp.") != std::string_view::npos) {
        errno = EIO;
        return -1;
    }
    return ::pread(descriptor, bytes, length, offset);
}

/// The removal of a remnant's temporary audio on the dying disk, while `hanging` is set: it fails as the hang ends.
int remnantRemovalAfterTheHang(int folder, const char* name, int flags) {
    if (std::string_view(name).find(".caf.tmp.") != std::string_view::npos && isOnTheDyingDisk(folder)) {
        hang();
        errno = EIO;
        return -1;
    }
    return ::unlinkat(folder, name, flags);
}

// A remnant fails its check, and the disk hangs as the trim removes the remnant's temporary file, and then fails the
// removal. The trim fails and gives the removal up; once the disk answers, the folder is read again and the temporary
// file is removed. The trim is made later, and no frame is lost.
TEST_F(TrimOnADyingDisk, RemovesTheTemporaryFileOfARemnantThatFailedItsCheckOnceItsDiskAnswers) {
    const SessionEntry session = recordInto(temporary / "checked");
    zv_bb_pread = remnantCheckFails;
    zv_bb_unlinkat = remnantRemovalAfterTheHang;
    hanging = true;
    EXPECT_LT(confirm(session), kPatienceOnALoadedMachine);
    EXPECT_GT(hangingCalls, 0) << "the disk let go before the trim ended: the test proves nothing";
    EXPECT_EQ(segments(), Names{"seg01"});
    afterTheHang();
    zv_bb_unlinkat = nullptr;
    zv_bb_pread = nullptr;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();

    run->now += 600;
    run->acknowledge(session, {{0, 2 * kSecond}, {8 * kSecond, 19 * kSecond}});
    EXPECT_EQ(segments(), remnants);
    EXPECT_TRUE(run->resendsWhole(session, kUnconfirmed));
}

/// The openings of a segment's audio to be read on the dying disk, and each hanging while `hanging` is set.
std::atomic<int> audioReadings{0};

int audioReadingAfterTheHang(int folder, const char* name, int flags, mode_t mode) {
    if (std::string_view(name).ends_with(".caf") && (flags & O_ACCMODE) == O_RDONLY && isOnTheDyingDisk(folder)) {
        ++audioReadings;
        hang();
    }
    return ::openat(folder, name, flags, mode);
}

// The disk of an earlier run's segment hangs as the segment is opened to be read: for an inventory pass that offers
// its frames, or for a resend of them. Neither waits for it longer than for any call on a disk, the resend meanwhile
// hears no "none", and once the disk answers the frames are offered and resent, none lost.
TEST_F(DyingDisk, OpensNoSegmentToReadOnADiskThatHangsForLongerThanItsPatience) {
    const SessionEntry earlier = run->beginSession(1);
    EXPECT_EQ(run->record(1000), 1000);
    zv_bb_close(run->box);
    restart();
    struct stat status{};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    dyingDisk = status.st_dev;
    run->connect();
    run->runRetention();
    const auto queue = zv_binv_tx_new();
    /// How many messages an inventory pass gave, until it first opens a segment where `untilAnOpen`.
    const auto offered = [&](bool untilAnOpen) {
        std::size_t messages = 0;
        zv_binv_tx_reset(queue.get());
        for (int turn = 0; turn < 100 && !(untilAnOpen && audioReadings > 0); ++turn) {
            zv_bb_inv_step(run->box, queue.get(), run->now += 1);
            for (; zv_binv_tx_peek(*queue); zv_binv_tx_drop(*queue)) ++messages;
        }
        return messages;
    };

    audioReadings = 0;
    zv_bb_openat = audioReadingAfterTheHang;
    hanging = true;
    EXPECT_LT(timeOf([&] { static_cast<void>(offered(true)); }), kPatienceOnALoadedMachine);
    Resent meanwhile;
    EXPECT_LT(timeOf([&] { meanwhile = run->resend(earlier, {0, 1000}); }), std::chrono::seconds(1))
        << "the disk hangs still";
    EXPECT_TRUE(rangesOf(meanwhile.refused).empty());
    EXPECT_GT(hangingCalls, 0) << "the disk let go first: the test proves nothing";

    hanging = false;
    ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk); }));
    EXPECT_GT(offered(false), 0U);
    EXPECT_TRUE(run->resendsWhole(earlier, {0, 1000}));
    zv_bb_close(run->box);
}

// The wall clock is put right, eight days forward, while the disk of the run's segments hangs on another call, or has
// gone. The times of the segments that the run puts right are written down once the disk answers, or is back, so that
// the next run takes them for no older than they are, and keeps what the producer has not confirmed past a week
// without its session.
TEST_F(DyingDisk, WritesDownTheTimesThatTheRunPutsRightOnceTheDiskAnswers) {
    struct stat status{};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    dyingDisk = status.st_dev;
    for (const bool hangs : {true, false}) {
        SCOPED_TRACE(hangs ? "the disk hangs" : "the disk has gone");
        daysPassed = 0;
        std::filesystem::remove_all(folder);
        restart();
        run->box.settings.segmentFrames = kSecond;
        static_cast<void>(run->beginSession(1));
        EXPECT_GT(run->record(2 * kSecond + 100), 0);
        const Names closed{"seg01", "seg02"};

        const std::string away = folder + "-away";
        if (hangs) {
            hanging = true;
            EXPECT_EQ(run->box.calls.call(dyingDisk, [] { hang(); }), ETIMEDOUT);
        } else {
            std::filesystem::rename(folder, away);
        }
        daysPassed = 8;
        run->runRetention();
        if (hangs) {
            EXPECT_GT(hangingCalls, 0) << "the disk let go first: the test proves nothing";
            hanging = false;
            ASSERT_TRUE(waitUntil([&] { return hangingCalls == 0 && !run->box.calls.hangsOn(dyingDisk); }));
        } else {
            std::filesystem::rename(away, folder);
        }
        run->runRetention();
        const auto putRight = std::filesystem::file_time_type::clock::now() + std::chrono::days(8);
        for (const std::string& name : closed) {
            EXPECT_LT(std::chrono::abs(std::filesystem::last_write_time(pathOf(name + ".caf")) - putRight),
                      std::chrono::minutes(1))
                << name;
        }

        zv_bb_close(run->box);
        restart();
        run->connect();
        run->runRetention();
        for (const std::string& name : closed) EXPECT_TRUE(std::filesystem::exists(pathOf(name + ".caf"))) << name;
        zv_bb_close(run->box);
    }
}

/// A write on the chosen folder's disk, while `hanging` is set: it reaches the disk, and then never returns, as one
/// whose answer a dying disk holds.
ssize_t writeThenHang(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    const ssize_t written = ::pwrite(descriptor, bytes, length, offset);
    if (isOnTheDyingDisk(descriptor)) static_cast<void>(waitUntil([] { return false; }, std::chrono::seconds(60)));
    return written;
}

/// Whether a take whose write hangs, recorded in a process of its own, moves to the fallback folder, and that process
/// ends with the write still hanging, so that nothing in it can cut the write back out of its file.
testing::AssertionResult recordsAndEndsWhileAWriteHangs(const std::string& recordings, const std::string& fallback) {
    // The child starts disk threads of its own. That is sound only where the test's process had no other thread when
    // it was copied: a lock that such a thread held stays locked in the copy, and a thread sanitizer judges nothing in
    // the copy of a process with threads. A disk's thread that a run left between two calls ends by itself soon after.
    if (!waitUntil([] { return threadsNamed("zv-bb-disk") == 0; }))
        return testing::AssertionFailure()
               << "a run of the test's own still has " << threadsNamed("zv-bb-disk") << " disk threads";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return testing::AssertionFailure() << "fork: " << os::lastError().message();
    if (child == 0) {
        // What fails here is told on the output that the child shares with the test, and in its exit status.
        zv_bb_pwrite = writeThenHang;
        Recorder run(recordings, "card", nullptr, [&](zv_bb& box) {
            zv_bb_add_old_dir(box, fallback);
            zv_bb_set_fallback(box, fallback);
        });
        static_cast<void>(run.beginSession(1));
        EXPECT_EQ(run.record(1000), 1000);
        hanging = true;
        EXPECT_EQ(run.record(10), 10);
        EXPECT_TRUE(run.box.writer.path.starts_with(fallback)) << run.box.writer.path;
        EXPECT_EQ(run.record(90), 90);
        zv_bb_close(run.box);
        std::fflush(nullptr);
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (!waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30))) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return testing::AssertionFailure() << "the process whose write hung did not end";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the process whose write hung "
                                       << (WIFEXITED(status)
                                               ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                               : "was killed by signal " + std::to_string(WTERMSIG(status)));
}

// The engine's process ends while a write that it gave up still hangs, which that write reaches the disk after all: no
// one is left to cut it back, and the segment that writing left holds frames that its continuation in the fallback
// folder holds as well. The next run resends each frame of the take, bit for bit, and none is refused.
TEST_F(DyingDisk, KeepsTheTakeWhoseWriteStillHangsWhenTheProcessEnds) {
    if (!mountFallback()) return;
    // The fixture's run ends first, and its disk threads with it: the process that records is a copy of this one.
    zv_bb_close(run->box);
    run.reset();
    ASSERT_TRUE(recordsAndEndsWhileAWriteHangs(folder, fallback));
    EXPECT_EQ(std::filesystem::file_size(pathOf("seg01.caf")), 68U + 8 * 1010)
        << "the write that hung reached the disk";

    restart([&](zv_bb& box) { zv_bb_add_old_dir(box, fallback); });
    const SessionEntry session{.takeStart = kCardStart,
                               .deltaB = static_cast<std::int64_t>(kCardStart) - kCompensation,
                               .session = 1,
                               .cardEpoch = 1,
                               .epoch = 3,
                               .d = 4800};
    EXPECT_TRUE(run->resendsWhole(session, {0, 1100}));
    zv_bb_close(run->box);
    EXPECT_TRUE(unmountOnceFree(fallback));
}

} // namespace
} // namespace zv::test
