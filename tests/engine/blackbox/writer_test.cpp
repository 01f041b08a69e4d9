#include "engine/blackbox/open_segment.h"
#include "engine/blackbox/recorder.h"
#include "engine/blackbox/sidecar.h"
#include "engine/blackbox/turns.h"
#include "engine/util/bytes.h"
#include "os/files.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace zv::test {
namespace {

/// A group's folder, as the performer may choose for the recordings; /run is the namespaces' own.
std::string folderThatOthersMayWrite() {
    const std::string shared = "/run/group-recordings";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    return shared;
}

/// The disk of `Writer::startOnAStallingDisk`.
dev_t stallingDisk = 0;

/// The writer's tests, some of them in a folder that other users of the computer may write into.
class Writer : public BlackboxTest {
protected:
    /// Starts a run in a folder that another user may write, in namespaces with such a user; false where there are
    /// none, and the test is skipped.
    bool recordsWhereOthersMayWrite() {
        if (!inOwnNamespacesWithUsers()) return false;
        folder = folderThatOthersMayWrite();
        restart();
        return true;
    }

    /// Starts a run in `disk`, where a disk of its own is mounted, with `fallback` as its fallback folder.
    void startOnItsOwnDisk(const std::string& disk, const std::string& fallback) {
        mountDiskOfItsOwn(disk);
        folder = disk;
        restart([&](zv_bb& box) { zv_bb_set_fallback(box, fallback); });
    }

    /// Starts a run in `stallingDisk`, a disk of its own whose writes go through `write`, with `fallbackFolder` as its
    /// fallback folder, and begins session 1 there.
    SessionEntry startOnAStallingDisk(ssize_t (*write)(int, const void*, std::size_t, off_t)) {
        const std::string disk = temporary / "disk";
        startOnItsOwnDisk(disk, fallbackFolder);
        struct stat status{};
        EXPECT_EQ(::stat(disk.c_str(), &status), 0);
        stallingDisk = status.st_dev;
        zv_bb_pwrite = write;
        return run->beginSession(1);
    }

    std::string fallbackFolder = temporary / "fallback";

    /// Begins session 1 with `fallback` as the fallback folder, and records its first `frames`.
    SessionEntry recordWithFallback(const std::string& fallback, std::uint64_t frames) {
        zv_bb_set_fallback(run->box, fallback);
        const SessionEntry session = run->beginSession(1);
        run->record(frames);
        return session;
    }

    /// Records `frames`, half a ring a turn at the most, so that the writer keeps up.
    void recordInTurns(std::uint64_t frames) {
        for (std::uint64_t left = frames; left > 0;) {
            const std::uint64_t turn = std::min<std::uint64_t>(left, TakeRecord::kRingFrames / 2);
            EXPECT_EQ(run->record(turn), turn);
            left -= turn;
        }
    }
};

/// Lets the test's thread, root of its own namespaces, be held to a right as an ordinary user is.
void giveUp(int capability) {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    std::array<__user_cap_data_struct, 2> capabilities{};
    EXPECT_EQ(::syscall(SYS_capget, &header, capabilities.data()), 0);
    capabilities[capability / 32].effective &= ~(1U << (capability % 32));
    EXPECT_EQ(::syscall(SYS_capset, &header, capabilities.data()), 0);
}

/// A folder of the band's, which its members may write but where only a file's maker may remove it. The performer is
/// one member among others here, with no right to remove another member's files.
std::string stickyFolderOfTheBand() {
    const std::string shared = "/run/band";
    std::filesystem::create_directory(shared);
    EXPECT_EQ(::chown(shared.c_str(), kFirstOtherUser + 1, kFirstOtherUser), 0);
    EXPECT_EQ(::chmod(shared.c_str(), 03770), 0);
    giveUp(CAP_FOWNER);
    return shared;
}

TEST_F(Writer, WritesSegmentsThatSoxOpensBothAfterACrashAndWhenFinished) {
    const auto expectSoxReads = [&](const std::string& name, std::uint64_t frames) {
        const std::string raw = temporary / "out.f32";
        ASSERT_EQ(std::system(("sox -V1 '" + pathOf(name) + "' -t f32 -r 8000 -c 2 '" + raw + "'").c_str()), 0);
        const std::string bytes = os::readFile(raw).value_or("");
        const std::vector<float> expected = Recorder::input(kCardStart, frames);
        ASSERT_EQ(bytes.size(), expected.size() * sizeof(float));
        ByteReader reader(asBytes(bytes));
        const float scale = ByteReader(reader).f32() / expected.front(); // sox normalises what it reads as floats
        for (const float sample : expected) ASSERT_NEAR(reader.f32() / scale, sample, 1e-6) << name;
    };
    EXPECT_EQ(zv_bb_step(run->box), 0) << "before the card's first cycle";
    EXPECT_EQ(run->record(20'000), 20'000);
    EXPECT_EQ(zv_caf_open_read(pathOf("seg01.caf"))->frames, 20'000U);
    const auto crashTime = std::filesystem::last_write_time(pathOf("seg01.caf"));
    restart();
    expectSoxReads("seg01.caf", 20'000);
    EXPECT_EQ(std::filesystem::last_write_time(pathOf("seg01.caf")), crashTime);

    run->capture(100);
    zv_bb_close(run->box);
    expectSoxReads("seg02.caf", 100);
    EXPECT_EQ(std::filesystem::status(pathOf("seg02.caf")).permissions(), std::filesystem::perms(0600));
}

TEST_F(Writer, FollowsNoLinkThatAnotherUserPlantsInAFolderThatUserMayWrite) {
    if (!inOwnNamespacesWithUsers()) return;
    folder = folderThatOthersMayWrite();
    const std::string secret = temporary / "private.txt";
    ASSERT_FALSE(os::writeFileAtomically(secret, "the performer's own"));
    for (const char* name : {"seg01.caf", "seg01.json.tmp", "seg02.json.tmp"}) {
        const CommandResult planted = runCommand(asUser(kFirstOtherUser, {}, {"ln", "-s", secret, pathOf(name)}));
        ASSERT_EQ(planted.status, 0) << planted.errors;
    }

    restart();
    run->record(100);
    zv_bb_close(run->box);
    EXPECT_EQ(os::readFile(secret), "the performer's own");
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"}));
    zv_bbseg loaded;
    EXPECT_EQ(zv_bbseg_load(loaded, pathOf("seg02.caf")), 0);
    EXPECT_EQ(loaded.frames, 100U);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(pathOf("seg02.json"))));
}

TEST_F(Writer, WritesNothingThroughALinkThatAnotherUserPutsInPlaceOfTheFolder) {
    if (!inOwnNamespacesWithUsers()) return;
    const std::string group = folderThatOthersMayWrite();
    folder = group + "/Vantrell Blackbox";
    std::filesystem::create_directory(folder);
    restart();
    const SessionEntry session = run->beginSession(5);
    run->record(100);
    // The other user may write the group's folder, so may rename the performer's own folder within it.
    const std::string moved = group + "/moved";
    const std::string theirs = group + "/theirs";
    for (const Command& swap : {Command{"mkdir", theirs}, Command{"mv", folder, moved},
                                Command{"ln", "-s", theirs, folder}, Command{"mkdir", folder + ".dir"}}) {
        const CommandResult swapped = runCommand(asUser(kFirstOtherUser, {}, swap));
        ASSERT_EQ(swapped.status, 0) << swapped.errors;
    }

    // The folder counts as gone: its frames wait in memory, and the producer hears "wait" rather than "none".
    run->restartCard(5000);
    EXPECT_EQ(run->record(200), -1);
    run->runRetention();
    const Resent meanwhile = run->resend(session, {0, 100});
    EXPECT_EQ(rangesOf(meanwhile.refused), Ranges{});
    // Nor is a folder of theirs at the name taken for ours come back.
    std::filesystem::remove(folder);
    std::filesystem::rename(folder + ".dir", folder);
    zv_bb_away_tick(run->box, run->now += 10);
    EXPECT_EQ(run->record(0), -1);
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    std::filesystem::remove(folder);
    std::filesystem::rename(moved, folder);
    zv_bb_away_tick(run->box, run->now += 10);
    EXPECT_EQ(run->record(0), 200);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 100}).sent), (Ranges{{0, 100}}));
    zv_bb_close(run->box);
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"}));
    for (const auto& [name, frames] : {std::pair{"seg01.caf", 100U}, std::pair{"seg02.caf", 200U}}) {
        zv_bbseg loaded;
        EXPECT_EQ(zv_bbseg_load(loaded, pathOf(name)), 0) << name;
        EXPECT_EQ(loaded.frames, frames) << name;
    }
}

TEST_F(Writer, WritesItsSidecarsAndMarksWhateverNamesAnotherMemberHoldsInTheBandsFolder) {
    if (!inOwnNamespacesWithUsers()) return;
    folder = stickyFolderOfTheBand();
    Command plant{"touch", folder + "/bb-marks.txt.tmp"};
    for (const char* name : {"seg01.json.tmp", "seg02.json.tmp", "seg03.json.tmp"}) plant.push_back(pathOf(name));
    const CommandResult planted = runCommand(asUser(kFirstOtherUser, {kFirstOtherUser}, plant));
    ASSERT_EQ(planted.status, 0) << planted.errors;

    restart();
    const SessionEntry session = run->beginSession(5);
    run->record(100);
    EXPECT_EQ(zv_bb_marks_save(run->box), 0);
    restart();
    run->record(50);
    zv_bb_close(run->box);
    restart();
    ASSERT_EQ(run->box.inventory.size(), 2U);
    for (const zv_bbseg& segment : run->box.inventory) EXPECT_FALSE(segment.bad) << segment.path;
    EXPECT_EQ(rangesOf(run->resend(session, {0, 100}).sent), (Ranges{{0, 100}}));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/bb-marks.txt"));
    EXPECT_THAT(logged(), testing::Not(testing::HasSubstr("не пишется")));
}

TEST_F(Writer, SaysWhatFailedWhenASidecarCannotBeWrittenAndWritesItOnceItCan) {
    if (!inOwnNamespaces()) return;
    giveUp(CAP_DAC_OVERRIDE);
    // A right is a thread's own: the run's disk threads, which its scan begins, are held to it as well.
    restart();
    run->beginSession(5);
    run->record(100);
    std::filesystem::permissions(folder, std::filesystem::perms(0500));
    run->restartCard(9000);
    run->record(100);
    EXPECT_THAT(logged(), testing::HasSubstr(".json не пишется: errno 13 (Permission denied) — прежний .json цел "
                                             "(временный файл не создать: " +
                                             pathOf("seg01.json") + ")"));
    EXPECT_THAT(logged(), testing::HasSubstr(".json закрытого сегмента 1 не записан — пробую снова каждые 5 с"));

    std::filesystem::permissions(folder, std::filesystem::perms(0700));
    zv_bb_away_tick(run->box, run->now += 10);
    EXPECT_THAT(logged(), testing::HasSubstr("отложенный " + pathOf("seg01.json") + " дописан"));
}

TEST_F(Writer, KeepsRecordingWhatAnotherUserRemovesOrReplacesAndSendsNothingOfTheirs) {
    if (!recordsWhereOthersMayWrite()) return;
    const SessionEntry session = run->beginSession(5);
    run->record(1000);
    // A segment of the other user's, of the same shape as the performer's, whose samples are not the card's.
    const std::string theirs = "/run/theirs.caf";
    std::string audio = os::readFile(pathOf("seg01.caf")).value_or("").substr(0, 68);
    ASSERT_EQ(audio.size(), 68U);
    for (int frame = 0; frame < 3000; ++frame) audio += std::string(8, '\x3f');
    ASSERT_FALSE(os::writeFileAtomically(theirs, audio, 0644));
    const auto asTheOtherUser = [&](const std::string& script, const std::string& segment,
                                    const std::string& other = "") {
        const CommandResult done = runCommand(
            asUser(kFirstOtherUser, {}, {"sh", "-c", script, pathOf(segment), other.empty() ? theirs : other}));
        ASSERT_EQ(done.status, 0) << done.errors;
    };

    asTheOtherUser(R"(rm "$0")", "seg01.caf");
    run->record(500);
    asTheOtherUser(R"(rm "$0" && cp "$1" "$0")", "seg02.caf");
    run->record(500);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 2000}).sent), (Ranges{{0, 2000}}));
    EXPECT_FALSE(std::filesystem::exists(pathOf("seg01.json")));
    EXPECT_FALSE(std::filesystem::exists(pathOf("seg02.json")));
    for (const auto& [number, name] : {std::pair{"1", "seg01.caf"}, {"2", "seg02.caf"}}) {
        EXPECT_THAT(logged(), testing::HasSubstr(std::string("сегмент ") + number + " (" + pathOf(name) +
                                                 ") удалён или подменён не нами"));
    }

    restart();
    ASSERT_EQ(run->box.inventory.size(), 1U);
    EXPECT_EQ(run->box.inventory[0].path, pathOf("seg03.caf"));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 2000}).sent), (Ranges{{0, 2000}}));
    // Nor is another file put in place of a closed one taken for it: another of the performer's, or one of theirs.
    run->record(3000);
    const std::string another = run->box.writer.path;
    zv_bb_close(run->box);
    asTheOtherUser(R"(mv "$1" "$0")", "seg03.caf", another);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 2000}).sent), Ranges{});
    asTheOtherUser(R"(rm "$0" && cp "$1" "$0")", "seg03.caf");
    EXPECT_EQ(rangesOf(run->resend(session, {0, 2000}).sent), Ranges{});
}

// The file that writing left is still on the disk, and comes back in place of the one it went on in.
TEST_F(Writer, MovesAgainWhenTheFileItMovedFromIsPutAtItsNewName) {
    if (!recordsWhereOthersMayWrite()) return;
    const SessionEntry session = run->beginSession(5);
    run->record(1000);
    const auto asTheOtherUser = [&](const char* script) {
        const CommandResult done =
            runCommand(asUser(kFirstOtherUser, {}, {"sh", "-c", script, pathOf("seg01.caf"), pathOf("seg02.caf")}));
        ASSERT_EQ(done.status, 0) << done.errors;
    };

    asTheOtherUser(R"(mv "$0" "$0.kept")");
    run->record(500);
    ASSERT_EQ(run->box.writer.path, pathOf("seg02.caf"));
    asTheOtherUser(R"(mv "$0.kept" "$1")");
    run->record(500);
    EXPECT_EQ(run->box.writer.path, pathOf("seg03.caf"));
    EXPECT_THAT(logged(), testing::HasSubstr("сегмент 2 (" + pathOf("seg02.caf") + ") удалён или подменён не нами"));

    zv_bb_close(run->box);
    restart();
    EXPECT_EQ(rangesOf(run->resend(session, {0, 2000}).sent), (Ranges{{0, 2000}}));
}

TEST_F(Writer, MovesALongSegmentThatAnotherUserRemovesAStepATurnAndLosesOrDoublesNoFrame) {
    if (!recordsWhereOthersMayWrite()) return;
    const SessionEntry session = run->beginSession(5);
    std::uint64_t recorded = 0;
    const auto record = [&](std::uint64_t frames) {
        recorded += frames;
        return run->record(frames);
    };
    // Removes the segment when it holds more than a turn copies; the card goes on while the copy is under way, and
    // the writer keeps up with it until `done` is there.
    constexpr std::uint64_t kHeld = 1'000'000;
    const auto removeLongSegment = [&](const char* segment, const char* copy, const char* done) {
        record(kHeld);
        ASSERT_EQ(runCommand(asUser(kFirstOtherUser, {}, {"rm", pathOf(segment)})).status, 0);
        record(100);
        EXPECT_LT(std::filesystem::file_size(pathOf(copy)), 68 + 8 * kHeld);
        for (int turn = 0; turn < 8 && !std::filesystem::exists(pathOf(done)); ++turn) EXPECT_EQ(record(100), 100);
        EXPECT_EQ(rangesOf(run->resend(session, {0, recorded}).sent), (Ranges{{0, recorded}}));
    };

    removeLongSegment("seg01.caf", "seg02.caf", "seg02.json");
    EXPECT_EQ(run->box.writer.path, pathOf("seg02.caf"));
    // Its length reached while it moves, it ends once it is in its new file.
    run->box.settings.segmentFrames = run->box.writer.frames + kHeld + 50;
    removeLongSegment("seg02.caf", "seg03.caf", "seg04.caf");
    EXPECT_EQ(run->box.writer.path, pathOf("seg04.caf"));

    // Nor does a run end before the segment is in its new file.
    run->box.settings.segmentFrames = 0;
    record(kHeld);
    record(kHeld);
    ASSERT_EQ(runCommand(asUser(kFirstOtherUser, {}, {"rm", pathOf("seg04.caf")})).status, 0);
    record(100);
    zv_bb_close(run->box);
    restart();
    EXPECT_EQ(segments(), (Names{"seg03", "seg05"}));
    std::uint64_t kept = 0;
    for (const zv_bbseg& segment : run->box.inventory) kept += segment.frames;
    EXPECT_EQ(kept, recorded);
    EXPECT_EQ(rangesOf(run->resend(session, {0, recorded}).sent), (Ranges{{0, recorded}}));
}

TEST_F(Writer, MovesASegmentWhoseNameAnotherUserTakesWithinATurnWhetherOrNotItsPathCanBeWatched) {
    if (!inOwnNamespacesWithUsers()) return;
    // A folder of another user's, which the performer may pass through but not read, so that it cannot be watched.
    const std::string passage = "/run/passage";
    std::filesystem::create_directory(passage);
    std::filesystem::create_directory(passage + "/recordings");
    std::filesystem::permissions(passage + "/recordings", std::filesystem::perms::all);
    ASSERT_EQ(::chown(passage.c_str(), kFirstOtherUser + 2, kFirstOtherUser + 2), 0);
    ASSERT_EQ(::chmod(passage.c_str(), 0711), 0);
    const struct {
        const char* where;
        std::string folder;
    } places[] = {
        {"in a folder that others may write", folderThatOthersMayWrite()},
        {"in such a folder whose path cannot be watched", passage + "/recordings"},
    };
    const struct {
        const char* how;
        const char* script;
    } ways[] = {
        {"removed", R"(rm "$0")"},
        {"removed, and a file put at its name", R"(rm "$0" && echo theirs > "$0")"},
        {"moved away", R"(mv "$0" "$0.kept")"},
        {"another file moved onto its name", R"(echo theirs > "$0.theirs" && mv "$0.theirs" "$0")"},
    };
    giveUp(CAP_DAC_READ_SEARCH);
    giveUp(CAP_DAC_OVERRIDE);

    for (const auto& place : places) {
        folder = place.folder;
        restart();
        const SessionEntry session = run->beginSession(5);
        std::uint64_t recorded = 0;
        for (const auto& way : ways) {
            EXPECT_EQ(run->record(1000), 1000);
            const std::string taken = run->box.writer.path;
            const CommandResult done = runCommand(asUser(kFirstOtherUser, {}, {"sh", "-c", way.script, taken}));
            ASSERT_EQ(done.status, 0) << done.errors;
            EXPECT_EQ(run->record(10), 10);
            recorded += 1010;
            EXPECT_NE(run->box.writer.path, taken) << place.where << ": " << way.how;
        }
        EXPECT_EQ(rangesOf(run->resend(session, {0, recorded}).sent), (Ranges{{0, recorded}})) << place.where;
        zv_bb_close(run->box);
    }
}

TEST_F(Writer, MovesItsSegmentWithinATurnToWhereTheLinkToItsFolderNowLeads) {
    const std::string first = temporary / "first disk";
    const std::string second = temporary / "second disk";
    for (const std::string& disk : {first, second}) std::filesystem::create_directory(disk);
    const std::string link = temporary / "the recordings' disk";
    std::filesystem::create_directory_symlink(first, link);
    folder = link;
    restart();
    const SessionEntry session = run->beginSession(5);
    EXPECT_EQ(run->record(1000), 1000);
    EXPECT_EQ(run->record(10), 10);

    // The performer leads the link to another disk, as `ln -sfn` does it: a new link moved onto the old one's name.
    std::filesystem::create_directory_symlink(second, link + ".new");
    std::filesystem::rename(link + ".new", link);
    EXPECT_EQ(run->record(10), 10);
    EXPECT_EQ(run->box.writer.path, pathOf("seg02.caf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(second + "/take-20260101-120000-seg02.caf"));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1020}).sent), (Ranges{{0, 1020}}));
}

TEST_F(Writer, MovesItsSegmentWithinATurnWhenTheFolderThatItsDiskIsMountedOnIsMovedFromAnotherMountNamespace) {
    if (!inOwnNamespacesWithUsers()) return;
    const std::string disk = folderThatOthersMayWrite() + "/disk";
    std::filesystem::create_directory(disk);
    // A mount namespace made before the disk is mounted, as another user's may be: there its folder is a plain one,
    // and moving it moves the disk here too.
    ChildProcess elsewhere({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                            R"(echo ready && read go && mv "$0" "$0.moved" && mkdir -p "$0/recordings" && echo moved)",
                            disk});
    ASSERT_TRUE(elsewhere.waitForOutput("ready")) << elsewhere.errors();
    mountDiskOfItsOwn(disk);
    folder = disk + "/recordings";
    std::filesystem::create_directory(folder);
    restart();
    const SessionEntry session = run->beginSession(5);
    EXPECT_EQ(run->record(1000), 1000);
    EXPECT_EQ(run->record(10), 10);

    elsewhere.send("\n");
    ASSERT_TRUE(elsewhere.waitForOutput("moved")) << elsewhere.errors();
    EXPECT_EQ(run->record(10), 10);
    EXPECT_EQ(run->box.writer.path, pathOf("seg02.caf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(disk + "/recordings/take-20260101-120000-seg02.caf"));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1020}).sent), (Ranges{{0, 1020}}));
}

// A disk unmounted lazily, as `umount -l` does it, takes writes until its last file closes, and no name leads to what
// they wrote: within a turn the writer copies the open segment into the fallback folder and goes on there, and the
// disk's folder waits as one that is away.
TEST_F(Writer, MovesItsSegmentToTheFallbackFolderWithinATurnWhenItsDiskIsUnmountedLazily) {
    if (!inOwnNamespaces()) return;
    const struct {
        const char* what;
        const char* below; ///< Where the recordings are on the disk.
    } cases[] = {{"a folder on the disk", "/recordings"}, {"the disk's own folder", ""}};
    for (const auto& c : cases) {
        const std::string disk = temporary / c.what;
        mountDiskOfItsOwn(disk);
        folder = disk + c.below;
        std::filesystem::create_directories(folder);
        const std::string fallback = temporary / (std::string(c.what) + " fallback");
        restart([&](zv_bb& box) { zv_bb_set_fallback(box, fallback); });
        const SessionEntry session = run->beginSession(5);
        EXPECT_EQ(run->record(1000), 1000);
        EXPECT_EQ(run->record(10), 10);

        ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
        EXPECT_EQ(run->record(10), 10);
        const std::string moved = fallback + "/take-20260101-120000-seg02.caf";
        EXPECT_EQ(run->box.writer.path, moved) << c.what;
        EXPECT_EQ(run->record(10), 10);
        EXPECT_EQ(run->box.folders.away, folder) << c.what;
        EXPECT_TRUE(run->box.folders.awayFlag) << c.what;
        zv_bb_close(run->box);

        const std::string audio = os::readFile(moved).value_or("");
        const std::vector<float> expected = Recorder::input(kCardStart, 1030);
        ASSERT_EQ(audio.size(), 68 + expected.size() * sizeof(float)) << c.what;
        EXPECT_EQ(std::memcmp(audio.data() + 68, expected.data(), expected.size() * sizeof(float)), 0) << c.what;
        EXPECT_EQ(rangesOf(run->resend(session, {0, 1030}).sent), (Ranges{{0, 1030}})) << c.what;
    }
    EXPECT_EQ(timesIn(logged(), "отмонтирован, к сегменту 1 не ведёт ни одно имя"), 2U);
}

using SidecarGaps = std::vector<std::tuple<std::uint64_t, std::uint64_t, blackbox::GapKind>>;

/// The gaps that a segment's sidecar lists: where, how long and of what kind.
SidecarGaps sidecarGaps(const std::string& audioPath) {
    SidecarGaps gaps;
    if (const std::optional<blackbox::Sidecar> sidecar = blackbox::readSidecar(audioPath)) {
        for (const blackbox::Gap& gap : sidecar->gaps) gaps.emplace_back(gap.at, gap.frames, gap.kind);
    }
    return gaps;
}

// The table of mounted disks can no longer be opened by its name when the disk is unmounted lazily, as when the
// program has no descriptor left: the table that the writer keeps open tells of the unmount all the same.
TEST_F(Writer, HearsItsDiskUnmountedLazilyWhenTheMountTableCanNoLongerBeOpened) {
    if (!inOwnNamespaces()) return;
    const std::string disk = temporary / "disk";
    mountDiskOfItsOwn(disk);
    folder = disk + "/recordings";
    std::filesystem::create_directory(folder);
    const std::string fallback = temporary / "fallback";
    restart([&](zv_bb& box) { zv_bb_set_fallback(box, fallback); });
    const SessionEntry session = run->beginSession(5);
    EXPECT_EQ(run->record(1000), 1000);

    const std::string unreadable = temporary / "unreadable";
    std::ofstream(unreadable).put('\n');
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    const std::string table = "/proc/" + std::to_string(::getpid()) + "/mountinfo";
    ASSERT_EQ(::mount(unreadable.c_str(), table.c_str(), nullptr, MS_BIND, nullptr), 0);
    giveUp(CAP_DAC_OVERRIDE);
    giveUp(CAP_DAC_READ_SEARCH);
    ASSERT_FALSE(os::readFile("/proc/self/mountinfo"));

    ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
    EXPECT_EQ(run->record(10), 10);
    EXPECT_EQ(run->box.writer.path, fallback + "/take-20260101-120000-seg02.caf");
    EXPECT_EQ(run->box.folders.away, folder);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1010}).sent), (Ranges{{0, 1010}}));
}

/// The disk whose reads and writes of samples fail, as one pulled out after it was unmounted lazily; none while 0.
dev_t failedDisk = 0;

/// Whether the writes of samples elsewhere fail too, as on a fallback folder's full disk.
bool othersFail = false;

bool isOnFailedDisk(int descriptor) {
    struct stat status{};
    return failedDisk != 0 && ::fstat(descriptor, &status) == 0 && status.st_dev == failedDisk;
}

/// For `zv_bb_pread`: the system's read, which fails on the failed disk.
ssize_t readUnlessOnFailedDisk(int descriptor, void* bytes, std::size_t length, off_t offset) {
    if (!isOnFailedDisk(descriptor)) return ::pread(descriptor, bytes, length, offset);
    errno = EIO;
    return -1;
}

/// For `zv_bb_pwrite`: the system's write, which fails on the failed disk, and elsewhere while `othersFail`.
ssize_t writeUnlessFailing(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    const bool onFailedDisk = isOnFailedDisk(descriptor);
    if (!onFailedDisk && !othersFail) return ::pwrite(descriptor, bytes, length, offset);
    errno = onFailedDisk ? EIO : ENOSPC;
    return -1;
}

// The disk fails after its lazy unmount, as one pulled out then, while its segment is on its way to the fallback
// folder: what it no longer gives back comes from the ring where the ring still holds it, and is left as zeros with a
// gap where it does not, and the segment goes on in the fallback folder.
TEST_F(Writer, MovesWhatItsUnmountedDiskNoLongerGivesBackFromTheRingAndGoesOnInTheFallbackFolder) {
    if (!inOwnNamespaces()) return;
    zv_bb_pread = readUnlessOnFailedDisk;
    zv_bb_pwrite = writeUnlessFailing;
    constexpr std::uint64_t kTurnsCopy = 64 * 8192;
    constexpr std::uint64_t kBeyondTheRing = TakeRecord::kRingFrames + 1000;
    const struct {
        const char* what;
        std::uint64_t recorded; ///< Before the unmount.
        bool failsAtOnce;       ///< Before the turn that hears of the unmount, else after it.
        std::uint64_t unread;   ///< The first frames, which neither the disk nor the ring gives back.
    } cases[] = {
        {"while its copy is under way", kTurnsCopy + 100'000, false, 0},
        {"before its copy begins, with its first frames no longer in the ring", kBeyondTheRing, true,
         kBeyondTheRing + 10 + kSecond / 10 - TakeRecord::kRingFrames},
    };
    for (const auto& c : cases) {
        const std::string disk = temporary / c.what;
        const std::string fallback = temporary / (std::string(c.what) + " fallback");
        startOnItsOwnDisk(disk, fallback);
        const SessionEntry session = run->beginSession(5);
        recordInTurns(c.recorded);
        struct stat status{};
        ASSERT_EQ(::stat(disk.c_str(), &status), 0);
        ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
        if (c.failsAtOnce) failedDisk = status.st_dev;
        EXPECT_EQ(run->record(10), 10) << c.what;
        failedDisk = status.st_dev;
        EXPECT_EQ(run->record(10), 10) << c.what;
        const std::string moved = fallback + "/take-20260101-120000-seg02.caf";
        EXPECT_EQ(run->box.writer.path, moved) << c.what;
        EXPECT_FALSE(hasTrouble(trouble::kBlackboxError)) << c.what;
        zv_bb_close(run->box);
        failedDisk = 0;

        const std::uint64_t total = c.recorded + 20;
        const std::string audio = os::readFile(moved).value_or("");
        ASSERT_EQ(audio.size(), 68 + total * 8) << c.what;
        const std::vector<float> expected = Recorder::input(kCardStart + c.unread, total - c.unread);
        EXPECT_EQ(std::memcmp(audio.data() + 68 + c.unread * 8, expected.data(), expected.size() * sizeof(float)), 0)
            << c.what;
        EXPECT_EQ(audio.substr(68, c.unread * 8), std::string(c.unread * 8, '\0')) << c.what;
        const Resent resent = run->resend(session, {0, total});
        EXPECT_EQ(rangesOf(resent.sent), (Ranges{{c.unread, total}})) << c.what;
        EXPECT_EQ(rangesOf(resent.refused), c.unread > 0 ? Ranges({{0, c.unread}}) : Ranges()) << c.what;
        EXPECT_EQ(sidecarGaps(moved),
                  c.unread > 0 ? SidecarGaps({{0, c.unread, blackbox::GapKind::lost}}) : SidecarGaps())
            << c.what;
    }
    EXPECT_EQ(timesIn(logged(), "диск отказал и при переносе (errno 5"), 2U) << logged();
}

// The fallback folder's disk refuses the first copy of the segment of an unmounted disk that failed meanwhile, and
// takes the next one. The file that stays meanwhile holds the frames that the failed disk no longer gave back to the
// dropped copy, so they are no gap of it, and the file that the next copy makes lists them once.
TEST_F(Writer, ListsWhatItsUnmountedDiskNoLongerGivesBackOnceWhereItsFirstCopyIsDropped) {
    if (!inOwnNamespaces()) return;
    zv_bb_pread = readUnlessOnFailedDisk;
    zv_bb_pwrite = writeUnlessFailing;
    const std::string disk = temporary / "disk";
    const std::string fallback = temporary / "fallback";
    startOnItsOwnDisk(disk, fallback);
    const SessionEntry session = run->beginSession(5);
    constexpr std::uint64_t kRecorded = TakeRecord::kRingFrames + 1000;
    recordInTurns(kRecorded);
    struct stat status{};
    ASSERT_EQ(::stat(disk.c_str(), &status), 0);
    ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
    failedDisk = status.st_dev;
    othersFail = true;
    EXPECT_EQ(run->record(10), -1);
    EXPECT_FALSE(run->box.writer.move);
    EXPECT_EQ(blackbox::describeOpenSegment(run->box).gaps, std::vector<zv_range>{});

    othersFail = false;
    run->box.writer.nextMoveTime = 0; // as once the seconds between two copies have passed
    EXPECT_EQ(run->record(10), 20);
    const std::string moved = fallback + "/take-20260101-120000-seg02.caf";
    EXPECT_EQ(run->box.writer.path, moved);
    zv_bb_close(run->box);
    failedDisk = 0;

    const std::uint64_t unread = kRecorded + 20 + kSecond / 10 - TakeRecord::kRingFrames;
    EXPECT_EQ(sidecarGaps(moved), SidecarGaps({{0, unread, blackbox::GapKind::lost}}));
    const std::string audio = os::readFile(moved).value_or("");
    ASSERT_EQ(audio.size(), 68 + (kRecorded + 20) * 8);
    EXPECT_EQ(audio.substr(68, unread * 8), std::string(unread * 8, '\0'));
    const std::vector<float> expected = Recorder::input(kCardStart + unread, kRecorded + 20 - unread);
    EXPECT_EQ(std::memcmp(audio.data() + 68 + unread * 8, expected.data(), expected.size() * sizeof(float)), 0);
    EXPECT_EQ(rangesOf(run->resend(session, {0, kRecorded + 20}).sent), (Ranges{{unread, kRecorded + 20}}));
    EXPECT_EQ(timesIn(logged(), "а в новый файл не перенести"), 1U) << logged();
}

// The card restarts while the segment of an unmounted disk is on its way to the fallback folder, and the disk fails
// then: what the disk no longer gives back of the ended card epoch comes from the ring where the next epoch has not
// written into its slots, and the epoch's last frames follow it in the fallback folder.
TEST_F(Writer, MovesWhatItsUnmountedDiskNoLongerGivesBackOfAnEndedCardEpochFromTheRing) {
    if (!inOwnNamespaces()) return;
    zv_bb_pread = readUnlessOnFailedDisk;
    zv_bb_pwrite = writeUnlessFailing;
    constexpr std::uint64_t kTurnsCopy = 64 * 8192;
    constexpr std::uint64_t kRing = TakeRecord::kRingFrames;
    // Of two rings, the ended epoch wrote over its own frames up to where the ring holds them again.
    constexpr std::uint64_t kHeldAgain = 2 * kRing + 310 - (kRing - kSecond / 10);
    const struct {
        const char* what;
        std::uint64_t recorded; ///< Before the unmount.
        std::uint64_t nextStart;
        SidecarGaps gaps; ///< Where the ring no longer holds what the copy asks of it, a step of 8192 frames at least.
    } cases[] = {
        {"in slots of its own", kTurnsCopy + 100'000, kCardStart + 1000 * kSecond, {}},
        {"in slots of the frames still to copy",
         kTurnsCopy + 100'000,
         kCardStart + 8 * kRing + kTurnsCopy + 9 * 8192 + 100,
         {{kTurnsCopy + 9 * 8192, 8192, blackbox::GapKind::lost}}},
        {"after the ended epoch wrote over its own oldest frames",
         2 * kRing,
         kCardStart + 8 * kRing + kHeldAgain - kRing + 5 * 8192 + 100,
         {{kTurnsCopy, kHeldAgain - kTurnsCopy, blackbox::GapKind::lost},
          {kHeldAgain + 5 * 8192, 8192, blackbox::GapKind::lost}}},
    };
    for (const auto& c : cases) {
        const std::string disk = temporary / c.what;
        const std::string fallback = temporary / (std::string(c.what) + " fallback");
        startOnItsOwnDisk(disk, fallback);
        run->beginSession(5);
        recordInTurns(c.recorded);
        struct stat status{};
        ASSERT_EQ(::stat(disk.c_str(), &status), 0);
        ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
        EXPECT_EQ(run->record(10), 10) << c.what;
        ASSERT_TRUE(run->box.writer.move) << c.what;
        failedDisk = status.st_dev;
        run->capture(300);
        run->restartCard(c.nextStart);
        run->record(100);
        zv_bb_close(run->box);
        failedDisk = 0;

        const std::string moved = fallback + "/take-20260101-120000-seg02.caf";
        EXPECT_EQ(sidecarGaps(moved), c.gaps) << c.what;
        const std::uint64_t epoch = c.recorded + 10 + 300;
        std::vector<float> expected = Recorder::input(kCardStart, epoch);
        for (const auto& [at, frames, kind] : c.gaps)
            std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(at * kStereo), frames * kStereo, 0.0F);
        const std::string audio = os::readFile(moved).value_or("");
        ASSERT_EQ(audio.size(), 68 + epoch * 8) << c.what;
        EXPECT_EQ(std::memcmp(audio.data() + 68, expected.data(), expected.size() * sizeof(float)), 0) << c.what;
    }
}

// The chosen folder is a disk's own, and the disk is unmounted lazily: what stands at its name then is the folder that
// it was mounted on, empty and the performer's own as the disk was. That is no disk come back: the disk's segments wait
// for it, neither served nor refused, until the disk is mounted there again.
TEST_F(Writer, TakesNoFolderThatItsDiskWasMountedOnForTheDiskComeBack) {
    if (!inOwnNamespaces()) return;
    const std::string disk = temporary / "disk";
    const std::string kept = temporary / "kept"; // where the disk stays reachable, to be mounted at its name again
    mountDiskOfItsOwn(disk);
    std::filesystem::create_directory(kept);
    ASSERT_EQ(::mount(disk.c_str(), kept.c_str(), nullptr, MS_BIND, nullptr), 0);
    folder = disk;
    const std::string fallback = temporary / "fallback";
    restart([&](zv_bb& box) { zv_bb_set_fallback(box, fallback); });
    run->box.settings.segmentFrames = 1000;
    const SessionEntry session = run->beginSession(5);
    EXPECT_EQ(run->record(1000), 1000);
    EXPECT_EQ(run->record(10), 10);
    ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
    EXPECT_EQ(run->record(10), 10);
    ASSERT_TRUE(run->box.writer.path.starts_with(fallback));
    // Until the first segment's frames are no longer in the ring either.
    run->box.settings.segmentFrames = 0;
    for (int half = 0; half < 3; ++half) run->record(TakeRecord::kRingFrames / 2);

    zv_bb_away_tick(run->box, run->now += 5);
    EXPECT_TRUE(run->box.folders.awayFlag);
    const Resent waiting = run->resend(session, {0, 1000});
    EXPECT_EQ(rangesOf(waiting.sent), Ranges{});
    EXPECT_EQ(rangesOf(waiting.refused), Ranges{});
    EXPECT_EQ(logged().find("снова доступна"), std::string::npos);

    ASSERT_EQ(::mount(kept.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr), 0);
    zv_bb_away_tick(run->box, run->now += 5);
    EXPECT_FALSE(run->box.folders.awayFlag);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1000}).sent), (Ranges{{0, 1000}}));
}

TEST_F(Writer, ServesItsOwnSegmentsWhenTheDiskNumbersTheirFilesAnew) {
    const SessionEntry session = run->beginSession(5);
    run->record(1000);
    run->restartCard(9000);
    run->record(10);
    // As a FAT disk read in again, or a disk plugged in again, shows the closed segment: the same bytes and times,
    // another number.
    const std::string copy = temporary / "seg01.caf";
    std::filesystem::copy_file(pathOf("seg01.caf"), copy);
    struct stat written{};
    ASSERT_EQ(::stat(pathOf("seg01.caf").c_str(), &written), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), std::array{written.st_atim, written.st_mtim}.data(), 0), 0);
    std::filesystem::rename(copy, pathOf("seg01.caf"));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1000}).sent), (Ranges{{0, 1000}}));
}

TEST_F(Writer, TakesForTheFolderOnlyWhatALinkOfThePerformersOwnLeadsTo) {
    if (!inOwnNamespacesWithUsers()) return;
    const std::string mine = temporary / "shared with the band";
    std::filesystem::create_directory(mine);
    std::filesystem::permissions(mine, std::filesystem::perms(0755));
    const std::string planted = folderThatOthersMayWrite() + "/planted";
    std::filesystem::remove(planted);
    const CommandResult linked = runCommand(asUser(kFirstOtherUser, {}, {"ln", "-s", mine, planted}));
    ASSERT_EQ(linked.status, 0) << linked.errors;

    EXPECT_NE(zv_bb_protect(planted), 0);
    EXPECT_EQ(std::filesystem::status(mine).permissions(), std::filesystem::perms(0755));
    // Nor is that link taken for the chosen folder: the recordings go to the default one, the choice waits.
    const blackbox::FolderChoice choice = zv_bb_pick_dirs(planted.c_str());
    EXPECT_TRUE(choice.chosenUnavailable);
    EXPECT_EQ(choice.folder, zv_bb_default_dirs().current);
    EXPECT_EQ(choice.away, planted);
    const std::string own = temporary / "own link";
    std::filesystem::create_directory_symlink(mine, own);
    static_cast<void>(zv_bb_protect(own)); // a tmpfs may refuse the backups' mark
    EXPECT_EQ(std::filesystem::status(mine).permissions(), std::filesystem::perms(0700));
    EXPECT_EQ(zv_bb_pick_dirs(own.c_str()).folder, own);
}

TEST_F(Writer, RecordsInNoChosenFolderThatAnotherUserMadeAtItsName) {
    if (!inOwnNamespacesWithUsers()) return;
    const std::string planted = folderThatOthersMayWrite() + "/Vantrell Blackbox";
    std::filesystem::remove_all(planted);
    const CommandResult made = runCommand(asUser(kFirstOtherUser, {}, {"mkdir", "-m", "0777", planted}));
    ASSERT_EQ(made.status, 0) << made.errors;

    // Open to all as it is, it stays theirs: the recordings go to the default folder, and it is no disk to wait for.
    const blackbox::FolderChoice choice = zv_bb_pick_dirs(planted.c_str());
    EXPECT_TRUE(choice.chosenOfAnother);
    EXPECT_EQ(choice.folder, zv_bb_default_dirs().current);
    EXPECT_EQ(choice.away, "");
    EXPECT_EQ(choice.old, (Names{zv_bb_default_dirs().older}));
    EXPECT_EQ(std::filesystem::status(planted).permissions(), std::filesystem::perms::all);
}

TEST_F(Writer, RecordsThroughALinkOfThePerformersOwnAtTheFolder) {
    // As one puts the recordings on a larger disk: the link is the performer's own, so it is followed.
    const std::string disk = temporary / "larger disk";
    std::filesystem::create_directory(disk);
    folder = temporary / "linked";
    std::filesystem::create_directory_symlink(disk, folder);
    const std::string relative = temporary / "linked again";
    std::filesystem::create_directory_symlink("linked", relative);
    restart();
    const SessionEntry session = run->beginSession(1);
    EXPECT_EQ(run->record(100), 100);
    restart();
    EXPECT_EQ(rangesOf(run->resend(session, {0, 100}).sent), (Ranges{{0, 100}}));
    zv_bb_close(run->box);
    folder = relative;
    restart();
    EXPECT_EQ(run->record(50), 50);
    zv_bb_close(run->box);
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"}));
    zv_bbseg loaded;
    EXPECT_EQ(zv_bbseg_load(loaded, disk + "/take-20260101-120000-seg02.caf"), 0);
    EXPECT_EQ(loaded.frames, 50U);
}

TEST_F(Writer, ReadsNoLinkThatAnotherUserPlantsInAFolderThatUserMayWrite) {
    if (!recordsWhereOthersMayWrite()) return;
    run->record(100);
    zv_bb_close(run->box);
    // What the links lead to: a segment of the performer's kept elsewhere, and a marks file.
    const std::filesystem::path elsewhere = temporary / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    for (const char* name : {"seg01.caf", "seg01.json"}) std::filesystem::copy_file(pathOf(name), elsewhere / name);
    const std::string contact = std::to_string(std::time(nullptr));
    ASSERT_FALSE(os::writeFileAtomically(elsewhere / "bb-marks.txt", "mode 1\ns 1 0 3 8000 " + contact + " 0\n"));
    const auto linkTo = [&](const char* target, const std::string& name) {
        return Command{"ln", "-sf", (elsewhere / target).string(), name};
    };
    // A segment whose sidecar is a link, a segment that is a link, the marks, and a segment of the other user's own
    // beside a sidecar of the performer's.
    std::filesystem::copy_file(pathOf("seg01.caf"), pathOf("seg02.caf"));
    std::filesystem::copy_file(pathOf("seg01.json"), pathOf("seg04.json"));
    std::filesystem::copy_file(pathOf("seg01.caf"), pathOf("seg04.caf"));
    ASSERT_EQ(::chown(pathOf("seg04.caf").c_str(), kFirstOtherUser, kFirstOtherUser), 0);
    for (const Command& plant :
         {linkTo("seg01.json", pathOf("seg02.json")), linkTo("seg01.caf", pathOf("seg03.caf")),
          linkTo("seg01.json", pathOf("seg03.json")), linkTo("bb-marks.txt", folder + "/bb-marks.txt")}) {
        const CommandResult planted = runCommand(asUser(kFirstOtherUser, {}, plant));
        ASSERT_EQ(planted.status, 0) << planted.errors;
    }

    restart();
    std::vector<std::pair<std::string, bool>> known;
    for (const zv_bbseg& segment : run->box.inventory)
        known.emplace_back(std::filesystem::path(segment.path).filename(), segment.bad);
    EXPECT_EQ(known, (std::vector<std::pair<std::string, bool>>{{"take-20260101-120000-seg01.caf", false},
                                                                {"take-20260101-120000-seg02.caf", true}}));
    EXPECT_TRUE(run->box.marks.records.empty());
    EXPECT_THAT(logged(), testing::HasSubstr("в папке " + folder + " сегментов другого пользователя — 1: не мои"));
}

TEST_F(Writer, ListsOfAFolderThatAnotherMemberFloodsOnlyItsOwnFilesAndNoMoreThanItsBound) {
    if (!recordsWhereOthersMayWrite()) return;
    run->box.settings.segmentFrames = 1000;
    run->beginSession(5);
    run->record(4500);
    const Names own = segments();
    ASSERT_EQ(own.size(), 5U);
    const CommandResult flooded = runCommand(asUser(
        kFirstOtherUser, {},
        {"sh", "-c", R"(for i in $(seq 3000); do : > "$0/notes-$i.txt"; : > "$0/take-$i-seg01.caf"; done)", folder}));
    ASSERT_EQ(flooded.status, 0) << flooded.errors;
    const Names everything = segments();
    const auto restartListing = [&](std::size_t most) {
        restart([&](zv_bb& box) { box.settings.maxListedFiles = most; });
        return run->box.inventory.size();
    };

    EXPECT_EQ(restartListing(own.size()), own.size());
    EXPECT_THAT(logged(), testing::HasSubstr("сегментов другого пользователя — 3000: не мои"));
    EXPECT_THAT(logged(), testing::Not(testing::HasSubstr("столько ящик не пишет")));

    EXPECT_EQ(restartListing(3), 3U);
    EXPECT_THAT(logged(), testing::HasSubstr("в папке " + folder + " моих файлов больше 3 — столько ящик не пишет"));
    EXPECT_EQ(segments(), everything) << "what the scan did not read stays";
}

TEST_F(Writer, WaitsOnNoPipeThatAnotherUserPutsAtTheNameOfASegment) {
    if (!recordsWhereOthersMayWrite()) return;
    const SessionEntry session = run->beginSession(5);
    run->record(1000);
    restart();
    const std::string pipe = pathOf("seg01.caf");
    const CommandResult planted =
        runCommand(asUser(kFirstOtherUser, {}, {"sh", "-c", R"(mv "$0" "$0.away" && mkfifo "$0")", pipe}));
    ASSERT_EQ(planted.status, 0) << planted.errors;

    // Should the blackbox wait for a writer at the pipe, one comes at last, so that the test can end and say so.
    std::atomic<bool> served = false;
    std::atomic<bool> waited = false;
    std::thread writer([&] {
        if (waitUntil([&] { return served.load(); }, std::chrono::seconds(10))) return;
        waited = true;
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    });
    const Resent resent = run->resend(session, {0, 1000});
    served = true;
    writer.join();
    EXPECT_FALSE(waited) << "the blackbox waited for the pipe's writer";
    EXPECT_EQ(rangesOf(resent.sent), Ranges{});
}

TEST_F(Writer, DescribesASegmentInItsSidecarWhateverTheCardIsCalled) {
    run = std::make_unique<Recorder>(folder, R"(USB "c0": 1)");
    run->beginSession(9);
    run->record(100);
    run->take.skips.record(kCardStart + 100, 20);
    run->record(50);
    zv_bb_close(run->box);
    EXPECT_EQ(os::readFile(pathOf("seg01.json")), R"json({
  "file": "take-20260101-120000-seg01.caf",
  "sr": 8000,
  "channels": 2,
  "format": "Float32 LE interleaved",
  "card": "USB \"c0\": 1",
  "card_epoch": 1,
  "c0": 70000,
  "C": 37,
  "frames": 150,
  "tag_formula": "tag(i) = c0 + i - C - delta_b (для i от from_frame своей сессии)",
  "sessions": [
    {"from_frame": 0, "delta_b": 69963, "session": 9, "t0": 0, "epoch": 3, "d": 4800}
  ],
  "gaps": [
    {"at_frame": 100, "frames": 20, "kind": "IOProc пропустил время (нули)"}
  ]
}
)json");
    zv_bbseg loaded;
    ASSERT_EQ(zv_bbseg_load(loaded, pathOf("seg01.caf")), 0);
    EXPECT_EQ(loaded.c0, kCardStart);
    EXPECT_TRUE(loaded.gaps.empty()) << "time that the card skipped is served as audio";
}

TEST_F(Writer, StartsASegmentForEachSessionLengthAndCardRestart) {
    run->box.settings.segmentFrames = 1000;
    run->capture(300);
    const SessionEntry session = run->beginSession(1);
    run->record(1500);
    run->restartCard(5);
    run->record(10);
    zv_bb_close(run->box);

    Ranges extents;
    for (const zv_bbseg& segment : run->box.inventory) extents.push_back(segment.extent());
    EXPECT_EQ(extents, (Ranges{{70'000, 70'300}, {70'300, 71'300}, {71'300, 71'800}, {5, 15}}));
    const Resent resent = run->resend(session, {0, 2000});
    EXPECT_EQ(rangesOf(resent.sent), (Ranges{{0, 1500}}));
    EXPECT_EQ(rangesOf(resent.refused), (Ranges{{1500, 2000}}));
}

// The card's time jumps while the writer is a turn behind, as when the whole program stood still: what the card
// captured since the writer's last turn is still in the ring, and goes into the segment of its epoch, unless the new
// epoch has written over its slots.
TEST_F(Writer, WritesTheLastFramesOfACardEpochThatItsTurnsHadNotReached) {
    constexpr std::uint64_t kEnded = kCardStart + 500;
    const struct {
        const char* what;
        std::uint64_t written;
        std::uint64_t nextStart;
        Ranges served;
    } cases[] = {
        {"time that jumps forward", 300, kEnded + 5 * kSecond, {{0, 500}}},
        {"time that goes back", 300, 5, {{0, 500}}},
        {"a jump onto the slots of those frames", 300, kEnded - 100 + TakeRecord::kRingFrames, {{0, 300}}},
        // Beyond the tenth of a second that the new epoch may be writing ahead of its start.
        {"a restart from where the epoch began", kSecond, kCardStart, {{0, kSecond + 200}}},
    };
    for (const auto& c : cases) {
        folder = temporary / c.what;
        restart();
        const SessionEntry session = run->beginSession(1);
        run->record(c.written);
        run->capture(200);
        run->restartCard(c.nextStart);
        run->record(200);
        zv_bb_close(run->box);
        const std::uint64_t ended = kCardStart + c.written + 200;
        EXPECT_EQ(run->box.inventory.front().extent(), (zv_range{kCardStart, ended})) << c.what;
        EXPECT_EQ(rangesOf(run->resend(session, {0, ended - kCardStart}).sent), c.served) << c.what;
    }
}

// The callback moves the new epoch's start an instant before it raises its number: a turn that falls in between
// waits for it, and neither opens the new epoch's segment under the old number nor ends the old one short.
TEST_F(Writer, WaitsForTheNumberOfACardEpochWhoseStartHasMoved) {
    const SessionEntry session = run->beginSession(1);
    run->record(300);
    run->capture(200);
    run->beginCardRestart();
    run->take.captureStart = run->take.captureNext = kCardStart + 5 * kSecond;
    EXPECT_EQ(zv_bb_step(run->box), 0);
    ++run->take.cardEpoch;
    run->record(200);
    zv_bb_close(run->box);
    ASSERT_EQ(run->box.inventory.size(), 2U);
    EXPECT_EQ(run->box.inventory.front().extent(), (zv_range{kCardStart, kCardStart + 500}));
    EXPECT_EQ(run->box.inventory.back().cardEpoch, run->take.cardEpoch.load());
    EXPECT_EQ(rangesOf(run->resend(session, {0, 500}).sent), (Ranges{{0, 500}}));
}

// The card restarts again while the writer is still on the epoch before, and a turn looks amid the second restart:
// the end that the second restart records is that of the epoch between, on its time, and writes nothing into the
// writer's segment, which ends where its own epoch did.
TEST_F(Writer, TakesNoEndOfTheNextCardRestartForTheEndOfItsEpoch) {
    run->beginSession(1);
    run->record(300);
    run->capture(200);
    run->restartCard(kCardStart + 5 * kSecond);
    run->beginCardRestart();
    EXPECT_EQ(zv_bb_step(run->box), 0);
    run->take.captureStart = run->take.captureNext = kCardStart + 10 * kSecond;
    ++run->take.cardEpoch;
    run->record(200);
    zv_bb_close(run->box);
    EXPECT_EQ(run->box.inventory.front().extent(), (zv_range{kCardStart, kCardStart + 500}));
    EXPECT_EQ(run->box.inventory.back().extent(),
              (zv_range{kCardStart + 10 * kSecond, kCardStart + 10 * kSecond + 200}));
}

// The callback begins the next restart while a turn opens the segment of the epoch that has just begun, between the
// turn's look at the epoch and the open: the segment takes that epoch's own start with its number, not the next
// epoch's start with the number before, and the frames that the epoch captured go into it.
TEST_F(Writer, OpensTheSegmentOfACardEpochAtItsOwnStartWhenTheNextRestartBeginsMeanwhile) {
    constexpr std::uint64_t kBetween = kCardStart + 5 * kSecond;
    constexpr std::uint64_t kNext = kCardStart + 10 * kSecond;
    run->beginSession(1);
    run->record(300);
    run->restartCard(kBetween);
    run->capture(200);
    // As a turn does that finds the writer's epoch ended, all of it written.
    blackbox::close_segment(run->box, true);
    run->beginCardRestart();
    run->take.captureStart = run->take.captureNext = kNext;
    ASSERT_TRUE(blackbox::open_segment(run->box));
    ++run->take.cardEpoch;
    run->record(100);
    zv_bb_close(run->box);

    std::vector<std::pair<std::uint32_t, zv_range>> segments;
    for (const zv_bbseg& segment : run->box.inventory) segments.emplace_back(segment.cardEpoch, segment.extent());
    EXPECT_EQ(segments,
              (std::vector<std::pair<std::uint32_t, zv_range>>{
                  {1, {kCardStart, kCardStart + 300}}, {2, {kBetween, kBetween + 200}}, {3, {kNext, kNext + 100}}}));
    const std::string audio = os::readFile(pathOf("seg02.caf")).value_or("");
    const std::vector<float> expected = Recorder::input(kBetween, 200);
    ASSERT_EQ(audio.size(), 68 + expected.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(audio.data() + 68, expected.data(), expected.size() * sizeof(float)), 0);
    EXPECT_EQ(logged().find("перезапустилась больше"), std::string::npos) << logged();
}

// The card restarts again and again before the writer learns where its epoch ended, between two of its turns or while
// one of them looks. The last frames of the epoch are in the ring still, unless a later epoch wrote onto their slots,
// and the record of each ended epoch tells which: they go into its segment, bit for bit. Only once more epochs have
// ended than the records keep is their end unknown: then what the card captured after the writer is given up, and the
// segment says so with a mark of no length at its end, as the log does.
TEST_F(Writer, KeepsTheLastFramesOfACardEpochThatMoreRestartsFollowedBeforeATurn) {
    constexpr std::uint64_t kWritten = 300;
    constexpr std::uint64_t kEnded = 500;
    const struct {
        const char* what;
        std::uint32_t restarts;
        bool duringATurn;
        std::uint64_t firstStartAfter; ///< Of the epoch after the writer's; the later ones begin 5 s apart.
        std::uint64_t capturedAfter;   ///< By that epoch.
        std::uint64_t segmentFrames;
        Ranges served;
        SidecarGaps gaps;
    } cases[] = {
        {"two restarts between turns", 2, false, kCardStart + 5 * kSecond, 0, kEnded, {{0, kEnded}}, {}},
        {"a second restart while a turn looks", 2, true, kCardStart + 5 * kSecond, 0, kEnded, {{0, kEnded}}, {}},
        {"eight restarts", EndedEpochs::kCapacity, false, kCardStart + 5 * kSecond, 0, kEnded, {{0, kEnded}}, {}},
        {"an epoch between onto the slots of those frames",
         2,
         false,
         kCardStart + kEnded - 100 + TakeRecord::kRingFrames,
         200,
         kEnded,
         {{0, kWritten}},
         {{kWritten, kEnded - kWritten, blackbox::GapKind::lost}}},
        {"nine restarts",
         EndedEpochs::kCapacity + 1,
         false,
         kCardStart + 5 * kSecond,
         0,
         kWritten,
         {{0, kWritten}},
         {{kWritten, 0, blackbox::GapKind::lost}}},
    };
    for (const auto& c : cases) {
        folder = temporary / c.what;
        restart();
        const SessionEntry session = run->beginSession(1);
        run->record(kWritten);
        run->capture(kEnded - kWritten);
        run->restartCard(c.firstStartAfter);
        run->capture(c.capturedAfter);
        for (std::uint32_t more = 1; more < c.restarts; ++more) {
            const std::uint64_t start = kCardStart + (5 + 5 * more) * kSecond;
            if (c.duringATurn && more + 1 == c.restarts) {
                run->beginCardRestart();
                EXPECT_EQ(zv_bb_step(run->box), 0) << c.what;
                run->take.captureStart = run->take.captureNext = start;
                ++run->take.cardEpoch;
            } else {
                run->restartCard(start);
            }
        }
        run->record(200);
        zv_bb_close(run->box);
        const zv_bbseg& ended = run->box.inventory.front();
        EXPECT_EQ(ended.extent(), (zv_range{kCardStart, kCardStart + c.segmentFrames})) << c.what;
        EXPECT_EQ(sidecarGaps(ended.path), c.gaps) << c.what;
        EXPECT_EQ(rangesOf(run->resend(session, {0, kEnded}).sent), c.served) << c.what;
        EXPECT_TRUE(sidecarGaps(run->box.inventory.back().path).empty()) << c.what;
        EXPECT_EQ(run->box.inventory.back().cardEpoch, ended.cardEpoch + c.restarts) << c.what;
    }
    EXPECT_EQ(timesIn(logged(), "мог потерять кадры конца прежней эпохи карты после кадра 300 сегмента 1"), 1U);
}

// The last frames of a card epoch cannot all be written: the new epoch has reached their slots, or the disk refuses
// them. Those past their segment's length have no segment of their epoch to go on in, and stay zeros with a gap in
// that segment, as every frame that the writer gives up.
TEST_F(Writer, MarksAsAGapEveryLastFrameOfACardEpochThatItCannotWritePastItsSegmentsLength) {
    const struct {
        const char* what;
        std::uint64_t nextStart;
        int failingWrites;
        blackbox::GapKind kind;
    } cases[] = {
        {"slots overwritten", kCardStart + 500 - 150 + TakeRecord::kRingFrames, 0, blackbox::GapKind::lost},
        {"a write refused", kCardStart + 5 * kSecond, 1, blackbox::GapKind::notWritten},
    };
    for (const auto& c : cases) {
        folder = temporary / c.what;
        restart();
        run->box.settings.segmentFrames = 400;
        const SessionEntry session = run->beginSession(1);
        run->record(300);
        run->capture(200);
        run->restartCard(c.nextStart);
        failingWrites = c.failingWrites;
        run->record(200);
        zv_bb_close(run->box);
        const zv_bbseg& ended = run->box.inventory.front();
        EXPECT_EQ(ended.extent(), (zv_range{kCardStart, kCardStart + 500})) << c.what;
        EXPECT_EQ(ended.gaps, (std::vector<zv_range>{{300, 500}})) << c.what;
        EXPECT_EQ(sidecarGaps(ended.path), (SidecarGaps{{300, 200, c.kind}})) << c.what;
        EXPECT_EQ(run->box.inventory[1].cardEpoch, ended.cardEpoch + 1) << c.what;
        EXPECT_EQ(rangesOf(run->resend(session, {0, 500}).sent), (Ranges{{0, 300}})) << c.what;
    }
}

// A session that began among the last frames of a card epoch, which no turn had reached, and the length of a segment
// that ends there: the frames after go on in a segment of their own, of the ended epoch.
TEST_F(Writer, GoesOnWithTheLastFramesOfACardEpochInTheNextSegmentWhereTheirSegmentEnds) {
    for (const bool byLength : {false, true}) {
        folder = temporary / (byLength ? "length" : "session");
        restart();
        if (byLength) run->box.settings.segmentFrames = 400;
        const SessionEntry first = run->beginSession(1);
        run->record(300);
        run->capture(100);
        const SessionEntry second = byLength ? first : run->beginSession(2);
        run->capture(100);
        run->restartCard(kCardStart + 5 * kSecond);
        run->record(200);
        zv_bb_close(run->box);
        ASSERT_EQ(run->box.inventory.size(), 3U) << byLength;
        EXPECT_EQ(run->box.inventory[0].extent(), (zv_range{kCardStart, kCardStart + 400})) << byLength;
        EXPECT_EQ(run->box.inventory[1].extent(), (zv_range{kCardStart + 400, kCardStart + 500})) << byLength;
        EXPECT_EQ(run->box.inventory[1].cardEpoch, run->box.inventory[0].cardEpoch) << byLength;
        const std::uint64_t firstTag = kCardStart + 400 - second.takeStart;
        EXPECT_EQ(rangesOf(run->resend(second, {firstTag, firstTag + 100}).sent), (Ranges{{firstTag, firstTag + 100}}))
            << byLength;
    }
}

// A card that restarts from its beginning and skips time at once: the skip is the new epoch's, on frames of the old
// segment that hold sound.
TEST_F(Writer, MarksNoSkipOfTheNextCardEpochInTheSegmentOfTheEndedOne) {
    run->beginSession(1);
    run->record(kSecond);
    run->capture(200);
    run->restartCard(kCardStart);
    run->capture(100);
    run->take.skips.record(kCardStart + 100, 20);
    run->record(50);
    zv_bb_close(run->box);
    const auto gapsOf = [&](const char* name) {
        const std::string sidecar = os::readFile(pathOf(name)).value_or("");
        return sidecar.substr(std::min(sidecar.find(R"("gaps")"), sidecar.size()));
    };
    EXPECT_EQ(run->box.inventory.front().extent(), (zv_range{kCardStart, kCardStart + kSecond + 200}));
    EXPECT_EQ(gapsOf("seg01.json"), "\"gaps\": []\n}\n");
}

TEST_F(Writer, NamesInASegmentNoSessionOfTheCardBeforeItRestarted) {
    run->beginSession(1);
    run->record(100);
    run->restartCard(5); // the session table is as it was
    run->record(10);

    zv_bbseg crashed; // as a crash would leave it
    ASSERT_EQ(zv_bbseg_load(crashed, pathOf("seg02.caf")), 0);
    EXPECT_EQ(crashed.c0, 5U);
    EXPECT_TRUE(crashed.spans.empty());
    zv_bb_close(run->box);
    ASSERT_EQ(run->box.inventory.size(), 2U);
    EXPECT_EQ(run->box.inventory.front().spans.size(), 1U);
    EXPECT_TRUE(run->box.inventory.back().spans.empty());
}

TEST_F(Writer, EndsASegmentWhereItsNextSessionWasLastAnchored) {
    run->record(100);
    const SessionEntry session = run->beginSession(1);
    run->record(0); // the sidecar names the session as first anchored
    run->take.sessions.reanchorNewest(session.key(), session.t0, session.takeStart + 50, session.deltaB + 50);
    run->record(100);
    zv_bb_close(run->box);

    Ranges extents;
    for (const zv_bbseg& segment : run->box.inventory) extents.push_back(segment.extent());
    EXPECT_EQ(extents, (Ranges{{70'000, 70'150}, {70'150, 70'200}}));
    ASSERT_EQ(run->box.inventory.back().spans.size(), 1U);
    EXPECT_EQ(run->box.inventory.back().spans.front().deltaB, session.deltaB + 50);
}

TEST_F(Writer, DescribesEachSegmentAsItOpensSoThatACrashLosesNoneOfIt) {
    run->box.settings.segmentFrames = 1000;
    const SessionEntry session = run->beginSession(1);
    run->record(1500);
    restart();
    EXPECT_EQ(segments(), (Names{"seg01", "seg02"}));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1500}).sent), (Ranges{{0, 1500}}));
}

TEST_F(Writer, FilesTheThreeHundredthSessionUnderItsOwnName) {
    SessionEntry last;
    for (std::uint64_t id = 1; id <= 300; ++id) {
        last = run->beginSession(id);
        run->record(10);
    }
    restart();
    EXPECT_EQ(rangesOf(run->resend(last, {0, 10}).sent), (Ranges{{0, 10}}));
}

TEST_F(Writer, CatchesUpFromTheRingOnceAFullDiskHasRoomAgain) {
    const SessionEntry session = run->beginSession(1);
    run->record(1000);
    failingWrites = 1;
    EXPECT_EQ(run->record(5000), -1);
    EXPECT_TRUE(hasTrouble(trouble::kBlackboxError));
    EXPECT_EQ(run->take.figures.writeError, ENOSPC);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 6000}).sent), (Ranges{{0, 6000}}));
    EXPECT_EQ(zv_rsv_counters(*run->resends).ringFrames, 5000U);

    EXPECT_EQ(run->record(1000), 6000);
    EXPECT_FALSE(hasTrouble(trouble::kBlackboxError));
    restart();
    EXPECT_EQ(rangesOf(run->resend(session, {0, 7000}).sent), (Ranges{{0, 7000}}));
}

std::atomic<bool> writesHang{false};

/// As a dying disk or a network share that went away: a write blocks while `writesHang` is set, and then goes through,
/// into the file that its descriptor named when it began.
ssize_t writeWhenTheDiskAnswers(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    if (!writesHang) return ::pwrite(descriptor, bytes, length, offset);
    const os::FileDescriptor file(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    static_cast<void>(waitUntil([] { return !writesHang; }, std::chrono::seconds(30)));
    return ::pwrite(file.get(), bytes, length, offset);
}

// With no fallback folder, the disk's writes hang for longer than the ring lasts. The write that hangs is given up, the
// writer fails meanwhile as with a full disk, and what the ring can no longer hold becomes zeros that the sidecar lists
// as soon as the disk answers again, before a crash could have them resent as the take.
TEST_F(Writer, ListsWhatTheRingLostWhileItsDiskHungOnceItAnswers) {
    zv_bb_pwrite = writeWhenTheDiskAnswers;
    const SessionEntry session = run->beginSession(1);
    EXPECT_EQ(run->record(1000), 1000);
    writesHang = true;
    EXPECT_EQ(run->record(10), -1);
    EXPECT_EQ(run->take.figures.writeError, ETIMEDOUT);
    run->capture(TakeRecord::kRingFrames + 5000);
    EXPECT_EQ(zv_bb_step(run->box), -1) << "a write on the disk that hangs fails at once";

    writesHang = false;
    ASSERT_TRUE(waitUntil([&] { return !run->box.calls.hangs(run->box.writer.file.get()); }));
    EXPECT_GT(run->record(0), 0);
    EXPECT_FALSE(hasTrouble(trouble::kBlackboxError));
    restart();
    const std::uint64_t lost = 10 + TakeRecord::kRingFrames + 5000 - kSecond / 10;
    const std::uint64_t total = 1010 + TakeRecord::kRingFrames + 5000;
    const Resent resent = run->resend(session, {0, total});
    EXPECT_EQ(rangesOf(resent.sent), (Ranges{{0, 1000}, {1000 + lost, total}}));
    EXPECT_EQ(rangesOf(resent.refused), (Ranges{{1000, 1000 + lost}}));
}

/// A disk that works but stalls, as one under writeback pressure does: while `writesHang` is set, a write there blocks,
/// and then goes through.
ssize_t writeAfterTheStall(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    struct stat status{};
    if (::fstat(descriptor, &status) == 0 && status.st_dev == stallingDisk)
        static_cast<void>(waitUntil([] { return !writesHang; }, std::chrono::seconds(30)));
    return ::pwrite(descriptor, bytes, length, offset);
}

// The chosen folder's disk stalls for longer than a write is given, and then works again. Writing moves to the fallback
// folder, the write that stalled is taken back out of the segment that it left once it returns, and the folder comes
// back in the run: every frame of the take is resent, in the run and after it, and none is listed as lost.
TEST_F(Writer, LosesNoFrameToADiskThatStallsForLongerThanAWriteIsGiven) {
    if (!inOwnNamespaces()) return;
    const std::string fallback = temporary / "fallback";
    mountDiskOfItsOwn(fallback);
    struct stat status{};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    stallingDisk = status.st_dev;
    zv_bb_pwrite = writeAfterTheStall;
    restart([&](zv_bb& box) {
        zv_bb_add_old_dir(box, fallback);
        zv_bb_set_fallback(box, fallback);
    });
    const SessionEntry session = run->beginSession(1);
    EXPECT_EQ(run->record(1000), 1000);

    writesHang = true;
    std::jthread stall([] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        writesHang = false;
    });
    EXPECT_EQ(run->record(10), 10);
    EXPECT_TRUE(run->box.writer.path.starts_with(fallback));
    stall.join();
    ASSERT_TRUE(waitUntil([&] { return !run->box.calls.hangsOn(stallingDisk); }));
    EXPECT_EQ(std::filesystem::file_size(pathOf("seg01.caf")), 68U + 8 * 1000) << "the write that stalled stays";
    EXPECT_EQ(run->record(90), 90);
    zv_bb_away_tick(run->box, run->now += 5);
    EXPECT_FALSE(run->box.folders.awayFlag);
    EXPECT_TRUE(run->resendsWhole(session, {0, 1100})) << "in the run";
    zv_bb_close(run->box);

    restart([&](zv_bb& box) { zv_bb_add_old_dir(box, fallback); });
    EXPECT_TRUE(run->resendsWhole(session, {0, 1100})) << "after it";
    zv_bb_close(run->box);
    EXPECT_TRUE(unmountOnceFree(fallback));
}

// A turn's write handed to the disk's thread counts as written only once the next step has its answer: until then the
// segment's figure and the sidecar leave it out, and a resend takes it from the ring. A write handed over that stalls
// past its patience is given up at the next step: writing moves to the fallback folder from the ring, the write is
// taken back out of the segment that it left once it returns, and every frame is resent, none listed as lost.
TEST_F(Writer, CountsAHandedOverWriteOnlyOnceItsDiskHasAnswered) {
    if (!inOwnNamespaces()) return;
    const SessionEntry session = startOnAStallingDisk(writeAfterTheStall);
    const auto step = [&](std::uint64_t frames) {
        run->capture(frames);
        return zv_bb_step(run->box, LastWrite::handedOver);
    };
    EXPECT_EQ(step(1000), 0);
    EXPECT_TRUE(run->box.calls.handedOver());
    EXPECT_EQ(run->take.figures.segmentFrames, 0);
    zv_bb_write_json(run->box);
    EXPECT_EQ(blackbox::readSidecar(pathOf("seg01.caf"))->frames, 0U);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 1000}).sent), (Ranges{{0, 1000}})) << "from the ring";
    EXPECT_EQ(step(500), 1000);
    EXPECT_EQ(run->take.figures.segmentFrames, 1000);
    EXPECT_EQ(zv_bb_step(run->box), 500) << "a step that awaits its writes takes the answer first";

    writesHang = true;
    std::jthread stall([] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        writesHang = false;
    });
    EXPECT_EQ(step(10), 0) << "the write of 10 frames hangs behind the step";
    EXPECT_EQ(step(0), 0) << "and is given up in the next, which writes them elsewhere";
    EXPECT_TRUE(run->box.writer.path.starts_with(fallbackFolder));
    EXPECT_EQ(zv_bb_step(run->box), 10);
    stall.join();
    ASSERT_TRUE(waitUntil([&] { return !run->box.calls.hangsOn(stallingDisk); }));
    EXPECT_EQ(std::filesystem::file_size(pathOf("seg01.caf")), 68U + 8 * 1500) << "the write that stalled is cut back";
    EXPECT_EQ(step(90), 0);
    EXPECT_TRUE(run->resendsWhole(session, {0, 1600}));
}

/// While set, the next write on the stalling disk reaches it halfway, and then fails, as on a disk that dies mid-write.
std::atomic<bool> writesFailHalfway{false};

ssize_t writeHalfwayThenFail(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    struct stat status{};
    if (!writesFailHalfway || ::fstat(descriptor, &status) != 0 || status.st_dev != stallingDisk)
        return ::pwrite(descriptor, bytes, length, offset);
    writesFailHalfway = false;
    static_cast<void>(::pwrite(descriptor, bytes, length / 2, offset));
    errno = EIO;
    return -1;
}

// A write handed over fails after it reached the disk halfway, and another call on that disk comes before the writer
// takes the answer, waits for the write and then hangs. The writer goes on in the fallback folder, and the segment that
// it left holds nothing past what it counts there, though no cut there could be made while the disk hung.
TEST_F(Writer, CutsBackAFailedWriteThatAnotherCallOnItsDiskHangsAfter) {
    if (!inOwnNamespaces()) return;
    const SessionEntry session = startOnAStallingDisk(writeHalfwayThenFail);
    EXPECT_EQ(run->record(1000), 1000);

    writesFailHalfway = true;
    run->capture(100);
    EXPECT_EQ(zv_bb_step(run->box, LastWrite::handedOver), 0);
    writesHang = true;
    EXPECT_EQ(
        run->box.calls.call(stallingDisk,
                            [] { static_cast<void>(waitUntil([] { return !writesHang; }, std::chrono::seconds(30))); }),
        ETIMEDOUT);
    EXPECT_EQ(zv_bb_step(run->box), 100);
    EXPECT_TRUE(run->box.writer.path.starts_with(fallbackFolder));
    writesHang = false;
    ASSERT_TRUE(waitUntil([&] { return !run->box.calls.hangsOn(stallingDisk); }));
    EXPECT_EQ(std::filesystem::file_size(pathOf("seg01.caf")), 68U + 8 * 1000) << "the half that reached the disk";
    zv_bb_close(run->box);
    EXPECT_TRUE(run->resendsWhole(session, {0, 1100}));
}

using Clock = std::chrono::steady_clock;

/// The patience, and as long again for a loaded machine.
constexpr auto kPatienceOnALoadedMachine = std::chrono::seconds(4);

/// How many writes on the stalling disk were made on a thread of the blackbox's turns, how many elsewhere, and how many
/// went through without waiting for the stall.
std::atomic<int> writesOnTheTurnsThread{0};
std::atomic<int> writesElsewhere{0};
std::atomic<int> writesThrough{0};

/// As `writeAfterTheStall` for a write that a thread of the turns makes. One that the disk's thread makes for them, as
/// while that thread closes what the turns left, goes through: the turns' write that hangs is theirs.
ssize_t writeAfterTheStallOnTheTurnsThread(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    struct stat status{};
    if (::fstat(descriptor, &status) == 0 && status.st_dev == stallingDisk) {
        std::array<char, 16> name{};
        static_cast<void>(::pthread_getname_np(::pthread_self(), name.data(), name.size()));
        const bool onTheTurnsThread = std::string_view(name.data()) == "zv-blackbox";
        ++(onTheTurnsThread ? writesOnTheTurnsThread : writesElsewhere);
        if (!onTheTurnsThread || !writesHang) {
            ++writesThrough;
        } else {
            static_cast<void>(waitUntil([] { return !writesHang; }, std::chrono::seconds(30)));
        }
    }
    return ::pwrite(descriptor, bytes, length, offset);
}

/// The blackbox's turns over a run, each capturing `kTurnFrames` and then stepping, with `beforeStep` told how many
/// steps were made before it, and the longest time between two steps.
struct TimedTurns {
    static constexpr std::uint64_t kTurnFrames = 160;

    TimedTurns(
        Recorder& run, std::function<void(int steps)> beforeStep = [](int) {})
        : turns(
              run.box.calls,
              [this, &run, beforeStep = std::move(beforeStep)] {
                  const Clock::time_point now = Clock::now();
                  if (steps > 0) longestBetweenSteps = std::max(longestBetweenSteps, now - lastStep);
                  lastStep = now;
                  beforeStep(steps);
                  run.capture(kTurnFrames);
                  static_cast<void>(zv_bb_step(run.box, LastWrite::handedOver));
                  ++steps;
              },
              [&run] { zv_bb_rest(run.box, 20); }) {}

    std::atomic<int> steps{0};
    Clock::time_point lastStep{};
    Clock::duration longestBetweenSteps{};
    blackbox::Turns turns; ///< Last, as its thread reads the others.
};

// The turns make their last write on their own thread, and no other thread wakes for it. Where that write hangs, the
// disk's thread gives it up once its patience is over, and the turns go on on a thread begun afresh, in the fallback
// folder and from the ring, while the one that hangs waits. Once its write returns, that thread cuts it back out of
// the segment that writing left, and ends; the turns stop without waiting for it, and every frame is resent, bit for
// bit, none of them lost.
TEST_F(Writer, GoesOnWithItsTurnsOnAnotherThreadWhileTheTurnsOwnWriteHangs) {
    if (!inOwnNamespaces()) return;
    const SessionEntry session = startOnAStallingDisk(writeAfterTheStallOnTheTurnsThread);

    constexpr int kTurnsBeforeTheHang = 10;
    constexpr std::uint64_t kTurnFrames = TimedTurns::kTurnFrames;
    TimedTurns timed(*run, [](int steps) {
        // The turn's own write hangs from this step on: the answers of the turns before are in.
        if (steps == kTurnsBeforeTheHang - 1) writesHang = true;
    });
    const std::atomic<int>& steps = timed.steps;
    blackbox::Turns& turns = timed.turns;
    turns.start();
    ASSERT_TRUE(waitUntil([&] { return turns.moves() == 1; }, std::chrono::seconds(10)));
    const int stepsWhenMoved = steps;
    ASSERT_TRUE(waitUntil([&] { return steps >= stepsWhenMoved + 20; }, std::chrono::seconds(10)));
    const Clock::time_point stopping = Clock::now();
    turns.stop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(1)) << "the stop waited for the disk";
    EXPECT_EQ(turns.moves(), 1);
    EXPECT_GT(timed.longestBetweenSteps, std::chrono::milliseconds(1500)) << "the write did not hang";
    EXPECT_LT(timed.longestBetweenSteps, kPatienceOnALoadedMachine);
    // The disk's thread makes one now and then, where the turn's write comes while it closes what the turns left.
    EXPECT_GE(writesOnTheTurnsThread, kTurnsBeforeTheHang - 1);
    EXPECT_LE(writesElsewhere, 1);
    EXPECT_TRUE(run->box.writer.path.starts_with(fallbackFolder));

    writesHang = false;
    ASSERT_TRUE(waitUntil([&] { return !run->box.calls.hangsOn(stallingDisk); }));
    EXPECT_EQ(std::filesystem::file_size(pathOf("seg01.caf")), 68U + 8 * writesThrough * kTurnFrames)
        << "the write that hung is cut back";
    zv_bb_close(run->box);
    EXPECT_TRUE(run->resendsWhole(session, {0, steps * kTurnFrames}));
}

/// While set, a close of a descriptor on the stalling disk blocks, as a close that flushes to a network share that went
/// away does, though the write before it went through.
std::atomic<bool> closesHang{false};

int closeAfterTheStall(int descriptor) {
    struct stat status{};
    if (::fstat(descriptor, &status) == 0 && status.st_dev == stallingDisk)
        static_cast<void>(waitUntil([] { return !closesHang; }, std::chrono::seconds(30)));
    return ::close(descriptor);
}

// On a network share that went away, the turns' writes still go through, and the close after each hangs as it flushes.
// The turns' thread closes nothing that the disk's thread does not watch: the turns go on in the fallback folder
// within the patience, their stop waits for no disk, and every frame is resent.
TEST_F(Writer, GoesOnWithItsTurnsWhileTheCloseAfterTheTurnsOwnWriteHangs) {
    if (!inOwnNamespaces()) return;
    const SessionEntry session = startOnAStallingDisk(writeAfterTheStall);
    zv_bb_closefd = closeAfterTheStall;

    constexpr int kTurnsBeforeTheHang = 10;
    TimedTurns timed(*run, [](int steps) {
        if (steps == kTurnsBeforeTheHang) closesHang = true;
    });
    const std::atomic<int>& steps = timed.steps;
    blackbox::Turns& turns = timed.turns;
    // Before the turns end, so that a close that still hangs lets them.
    const struct LetTheClosesGo {
        ~LetTheClosesGo() { closesHang = false; }
    } letTheClosesGo;
    turns.start();
    ASSERT_TRUE(waitUntil([&] { return steps >= kTurnsBeforeTheHang + 100; }, std::chrono::seconds(10)))
        << "the turns stopped after " << steps;
    const Clock::time_point stopping = Clock::now();
    turns.stop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(1)) << "the stop waited for the disk";
    EXPECT_LT(timed.longestBetweenSteps, kPatienceOnALoadedMachine);
    EXPECT_TRUE(run->box.writer.path.starts_with(fallbackFolder));

    closesHang = false;
    ASSERT_TRUE(waitUntil([&] { return !run->box.calls.hangsOn(stallingDisk); }));
    zv_bb_close(run->box);
    zv_bb_closefd = nullptr;
    EXPECT_TRUE(run->resendsWhole(session, {0, steps * TimedTurns::kTurnFrames}));
}

/// The disk of the fallback folder, whose writes hang while `fallbackWritesHang` is set.
dev_t fallbackDisk = 0;
std::atomic<bool> fallbackWritesHang{false};

ssize_t writeAfterEitherStall(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    struct stat status{};
    if (::fstat(descriptor, &status) == 0 && status.st_dev == fallbackDisk)
        static_cast<void>(waitUntil([] { return !fallbackWritesHang; }, std::chrono::seconds(30)));
    return writeAfterTheStall(descriptor, bytes, length, offset);
}

/// How many threads of this process run the blackbox's turns, or hang in one of their writes.
int threadsOfTheTurns() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        count += os::readFile(task.path() / "comm").value_or("") == "zv-blackbox\n" ? 1 : 0;
    return count;
}

// The turns' own write hangs on the chosen folder's disk, and once they went on in the fallback folder, there too. The
// turns move on twice, each write that hangs holding one thread and no more, and go on failing, as on a full disk,
// with every frame in the ring; their stop waits for neither disk, and once both answer every frame is resent.
TEST_F(Writer, GoesOnWithItsTurnsWhenTheFallbacksOwnWriteHangsToo) {
    if (!inOwnNamespaces()) return;
    fallbackDisk = mountDiskOfItsOwn(fallbackFolder);
    const SessionEntry session = startOnAStallingDisk(writeAfterEitherStall);

    TimedTurns timed(*run);
    const std::atomic<int>& steps = timed.steps;
    blackbox::Turns& turns = timed.turns;
    const struct LetTheWritesGo {
        ~LetTheWritesGo() { writesHang = fallbackWritesHang = false; }
    } letTheWritesGo;
    turns.start();
    ASSERT_TRUE(waitUntil([&] { return steps >= 10; }));
    writesHang = true;
    ASSERT_TRUE(waitUntil([&] { return turns.moves() == 1; }, std::chrono::seconds(10)));
    const int stepsWhenMoved = steps;
    ASSERT_TRUE(waitUntil([&] { return steps >= stepsWhenMoved + 10; }, std::chrono::seconds(10)));
    fallbackWritesHang = true;
    ASSERT_TRUE(waitUntil([&] { return turns.moves() == 2; }, std::chrono::seconds(10)));
    const int stepsWhenMovedAgain = steps;
    ASSERT_TRUE(waitUntil([&] { return steps >= stepsWhenMovedAgain + 5; }, std::chrono::seconds(10)));
    EXPECT_EQ(threadsOfTheTurns(), 3) << "two that hang, and the one that runs the turns";
    const Clock::time_point stopping = Clock::now();
    turns.stop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(1)) << "the stop waited for a disk";
    EXPECT_EQ(turns.moves(), 2);
    EXPECT_TRUE(run->box.writer.failure);

    writesHang = fallbackWritesHang = false;
    ASSERT_TRUE(waitUntil([&] { return threadsOfTheTurns() == 0; }));
    ASSERT_TRUE(
        waitUntil([&] { return !run->box.calls.hangsOn(stallingDisk) && !run->box.calls.hangsOn(fallbackDisk); }));
    zv_bb_close(run->box);
    EXPECT_TRUE(run->resendsWhole(session, {0, steps * TimedTurns::kTurnFrames}));
    EXPECT_TRUE(unmountOnceFree(fallbackFolder));
}

TEST_F(Writer, NeverResendsTheZerosOfALongOutageAsTheTake) {
    const SessionEntry session = run->beginSession(1);
    run->record(1000);
    failingWrites = 1;
    run->record(1);
    run->record(TakeRecord::kRingFrames);
    const std::uint64_t end = 1001 + TakeRecord::kRingFrames;

    restart();
    const Resent resent = run->resend(session, {0, end});
    EXPECT_EQ(rangesOf(resent.sent), (Ranges{{0, 1000}, {end - kSecond / 10, end}}));
    EXPECT_EQ(rangesOf(resent.refused), (Ranges{{1000, end - kSecond / 10}}));
}

TEST_F(Writer, MovesToTheFallbackFolderWithoutLosingAFrame) {
    const std::string fallback = temporary / "fallback";
    const SessionEntry session = recordWithFallback(fallback, 1000);
    failingWrites = 1;
    EXPECT_EQ(run->record(1000), 1000);
    EXPECT_FALSE(hasTrouble(trouble::kBlackboxError));
    EXPECT_TRUE(run->box.writer.path.starts_with(fallback));
    EXPECT_TRUE(run->box.folders.awayFlag);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 2000}).sent), (Ranges{{0, 2000}}));
    EXPECT_EQ(zv_rsv_counters(*run->resends).ringFrames, 0U);

    failingWrites = 1;
    EXPECT_EQ(run->record(1000), -1) << "the fallback is used once";
}

TEST_F(Writer, MovesTheLastFramesOfACardEpochToTheFallbackFolderWhenTheirWriteFails) {
    const std::string fallback = temporary / "fallback";
    const SessionEntry session = recordWithFallback(fallback, 300);
    run->capture(200);
    run->restartCard(kCardStart + 5 * kSecond);
    failingWrites = 1;
    run->record(200);
    EXPECT_FALSE(hasTrouble(trouble::kBlackboxError));
    EXPECT_TRUE(run->box.writer.path.starts_with(fallback));
    zv_bb_close(run->box);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 500}).sent), (Ranges{{0, 500}}));
}

/// The run whose card restarts while a write of the blackbox's is under way, and then sees the disk full.
Recorder* restartingRun = nullptr;

ssize_t restartTheCardAndFail(int, const void*, std::size_t, off_t) {
    restartingRun->capture(100);
    restartingRun->restartCard(kCardStart + 5 * kSecond);
    restartingRun->capture(200);
    errno = ENOSPC;
    return -1;
}

// The card restarts while a write fails: between a turn that hands its write over and the next, which takes its
// answer, or during a write that the turn waits for. Writing moves to the fallback folder in the ended epoch, with the
// frames of that write and those that the card captured after it before the restart, rather than open the new
// epoch's segment there and leave them in no file.
TEST_F(Writer, MovesAWriteThatFailedAcrossACardRestartToTheFallbackFolder) {
    for (const LastWrite last : {LastWrite::handedOver, LastWrite::awaited}) {
        const bool handedOver = last == LastWrite::handedOver;
        folder = temporary / (handedOver ? "handed-over" : "awaited");
        restart();
        const std::string fallback = folder + "-fallback";
        const SessionEntry session = recordWithFallback(fallback, 300);
        run->capture(200);
        if (handedOver) {
            failingWrites = 1;
            EXPECT_EQ(zv_bb_step(run->box, last), 0);
            run->capture(100);
            run->restartCard(kCardStart + 5 * kSecond);
            run->capture(200);
        } else {
            restartingRun = run.get();
            zv_bb_pwrite = restartTheCardAndFail;
        }
        static_cast<void>(zv_bb_step(run->box, last));
        EXPECT_TRUE(run->box.writer.path.starts_with(fallback)) << handedOver;
        BlackboxTest::restoreWrites();
        zv_bb_close(run->box);
        EXPECT_TRUE(run->resendsWhole(session, {0, 600})) << handedOver;
    }
}

// The folder goes away while the last frames of a card epoch wait, and the segment that their session or length
// begins cannot open there: it opens in the fallback folder, as within the epoch.
TEST_F(Writer, GoesOnWithTheLastFramesOfACardEpochInTheFallbackFolderWhenTheirNextSegmentCannotOpen) {
    const std::string fallback = temporary / "fallback";
    zv_bb_set_fallback(run->box, fallback);
    run->box.settings.segmentFrames = 400;
    const SessionEntry session = run->beginSession(1);
    run->record(300);
    run->capture(200);
    run->restartCard(kCardStart + 5 * kSecond);
    std::filesystem::rename(folder, temporary / "unplugged");
    run->record(200);
    zv_bb_close(run->box);
    ASSERT_GE(run->box.inventory.size(), 2U);
    EXPECT_EQ(run->box.inventory[1].extent(), (zv_range{kCardStart + 400, kCardStart + 500}));
    EXPECT_TRUE(run->box.inventory[1].path.starts_with(fallback));
    std::filesystem::rename(temporary / "unplugged", folder);
    EXPECT_EQ(rangesOf(run->resend(session, {0, 500}).sent), (Ranges{{0, 500}}));
}

TEST_F(Writer, SurvivesItsDiskBeingUnpluggedAndPluggedIn) {
    run->box.settings.segmentFrames = 1000;
    const SessionEntry session = run->beginSession(1);
    run->record(500);
    std::filesystem::rename(folder, temporary / "unplugged");
    EXPECT_EQ(run->record(1000), -1);
    run->acknowledge(session, {{0, 1000}});
    EXPECT_FALSE(run->box.inventory.front().gone) << "a missing folder is not a deleted file";

    std::filesystem::rename(temporary / "unplugged", folder);
    zv_bb_away_tick(run->box, run->now);
    EXPECT_EQ(run->record(100), 600);
    EXPECT_NE(os::readFile(pathOf("seg01.json"))->find("\"frames\": 1000"), std::string::npos);

    // A disk that comes back as another folder of the performer's own, as one formatted anew, is written too.
    std::filesystem::rename(folder, temporary / "unplugged");
    std::filesystem::create_directory(folder);
    run->restartCard(5000);
    EXPECT_EQ(run->record(100), 100);
}

/// Mounts a disk of its own at `home`, read-only until `writable` is called.
struct ReadOnlyHome {
    explicit ReadOnlyHome(const std::string& at) : home(at) {
        std::filesystem::create_directory(home);
        EXPECT_EQ(::mount("home", home.c_str(), "tmpfs", 0, "mode=0700"), 0);
        EXPECT_EQ(::mount("home", home.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    void writable() const { EXPECT_EQ(::mount("home", home.c_str(), "tmpfs", MS_REMOUNT, nullptr), 0); }
    std::string home;
};

// The recordings folder cannot be made at start, its home being read-only: once the home takes files, the next look
// at the folders makes it, and the frames that waited in memory are written there. A folder that was there and went
// with its disk is not made anew, and nothing is made through a link at the folder's name or above it.
TEST_F(Writer, MakesTheFolderThatCouldNotBeMadeAtStartOnceItsHomeIsWritable) {
    if (!inOwnNamespaces()) return;
    const std::string below = "/.local/share/Vantrell Doveda/blackbox";
    const struct {
        const char* what;
        std::string link; ///< Under the home: where a link to a missing folder is put once it is writable.
    } cases[] = {
        {"a plain home", ""}, {"a link at the name", below}, {"a link above", "/.local/share/Vantrell Doveda"}};
    for (const auto& c : cases) {
        const ReadOnlyHome disk(temporary / c.what);
        folder = disk.home + below;
        restart();
        const SessionEntry session = run->beginSession(1);
        EXPECT_EQ(run->record(1000), -1) << c.what;
        zv_bb_away_tick(run->box, run->now += 5);
        EXPECT_FALSE(std::filesystem::exists(disk.home + "/.local")) << c.what;

        disk.writable();
        const std::string elsewhere = temporary / (std::string(c.what) + " elsewhere");
        if (!c.link.empty()) {
            std::filesystem::create_directories(std::filesystem::path(disk.home + c.link).parent_path());
            std::filesystem::create_directory_symlink(elsewhere, disk.home + c.link);
        }
        EXPECT_EQ(run->record(100), -1) << c.what << ": made only at the next look";
        zv_bb_away_tick(run->box, run->now += 5);
        if (!c.link.empty()) {
            EXPECT_EQ(run->record(100), -1) << c.what;
            EXPECT_FALSE(std::filesystem::exists(elsewhere)) << c.what;
            zv_bb_close(run->box);
            continue;
        }
        for (std::string made = folder; made != disk.home; made = std::filesystem::path(made).parent_path())
            EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all) << made;
        EXPECT_EQ(run->record(100), 1200);
        EXPECT_EQ(rangesOf(run->resend(session, {0, 1200}).sent), (Ranges{{0, 1200}}));

        std::filesystem::rename(folder, disk.home + "/unplugged");
        run->restartCard(kCardStart + 5 * kSecond);
        EXPECT_EQ(run->record(100), -1);
        zv_bb_away_tick(run->box, run->now += 5);
        EXPECT_FALSE(std::filesystem::exists(folder)) << "a folder that went away is waited for";
        zv_bb_close(run->box);
    }
    EXPECT_EQ(timesIn(logged(), "создана — сегменты пишутся туда"), 1U);
}

// The chosen folder fails, and its fallback under the read-only home cannot be made: writing waits for the fallback,
// which is made once the home takes files, and the frames that waited in memory are written there.
TEST_F(Writer, MakesTheFallbackFolderThatCouldNotBeMadeWhenWritingMovedThere) {
    if (!inOwnNamespaces()) return;
    const ReadOnlyHome disk(temporary / "home");
    const std::string fallback = disk.home + "/blackbox";
    zv_bb_set_fallback(run->box, fallback);
    const SessionEntry session = run->beginSession(1);
    EXPECT_EQ(run->record(1000), 1000);
    failingWrites = 1;
    EXPECT_EQ(run->record(1000), -1);
    EXPECT_EQ(run->box.folders.current, fallback);
    EXPECT_EQ(run->box.folders.away, folder);

    disk.writable();
    zv_bb_away_tick(run->box, run->now += 5);
    EXPECT_EQ(run->record(100), 1100);
    EXPECT_TRUE(run->box.writer.path.starts_with(fallback + "/"));
    EXPECT_EQ(rangesOf(run->resend(session, {0, 2100}).sent), (Ranges{{0, 2100}}));
    EXPECT_EQ(std::filesystem::status(fallback).permissions(), std::filesystem::perms::owner_all);
}

TEST_F(Writer, WarnsOfLittleSpaceWithoutFlapping) {
    run->box.settings.diskAlarms = true;
    const std::pair<std::int64_t, int> steps[] = {{3600, 0}, {3599, 1}, {899, 2}, {989, 2},
                                                  {990, 1},  {3959, 1}, {3960, 0}};
    for (const auto& [seconds, level] : steps) {
        freeBytes = seconds * static_cast<std::int64_t>(kSecond) * 8;
        EXPECT_EQ(zv_bb_disk_tick(run->box, run->now += 10), freeBytes);
        EXPECT_EQ(run->box.disk.alarmLevel, level) << seconds;
        EXPECT_EQ(hasTrouble(trouble::kLittleDiskSpace), level > 0) << seconds;
    }
}

TEST_F(Writer, RecordsInTheDefaultFolderWhileTheChosenOneIsAway) {
    const blackbox::DefaultFolders defaults = zv_bb_default_dirs();
    EXPECT_EQ(zv_bb_pick_dirs(nullptr).folder, defaults.current);
    EXPECT_EQ(zv_bb_pick_dirs(folder.c_str()).folder, folder);
    EXPECT_EQ(zv_bb_pick_dirs(folder.c_str()).old, (Names{defaults.current, defaults.older}));

    const blackbox::FolderChoice choice = zv_bb_pick_dirs("/no/such/disk");
    EXPECT_TRUE(choice.chosenUnavailable);
    EXPECT_EQ(choice.folder, defaults.current);
    EXPECT_EQ(choice.away, "/no/such/disk");
}

} // namespace
} // namespace zv::test
