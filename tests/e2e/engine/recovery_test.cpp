#include "e2e/engine/studio.h"
#include "engine/blackbox/folders.h"
#include "engine/blackbox/system_hooks.h"
#include "engine/session/core/performer_status.h"
#include "os/files.h"
#include "support/basics/build_paths.h"
#include "support/system/namespaces.h"
#include "support/system/private_pipewire.h"
#include "support/system/threads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace zv::test {
namespace {

using standin::ProducerSwitches;

enum class HangingCalls;

class Recovery : public Studio {
protected:
    void recordOnADiskThatStopsAnswering(HangingCalls calls);

    /// The producer's copy against the file that the stopped engine left.
    void expectTakeEqualsDisk() {
        const standin::TakeAssembly take = producer->take();
        engine.reset();
        const auto files = filesOfSession(recordings, take.session);
        ASSERT_EQ(files.size(), 1U);
        const RecordedFile file = readRecorded(files[0]);
        ASSERT_EQ(file.tags.from, take.t0);
        ASSERT_GE(file.tags.to, take.end());
        EXPECT_TRUE(sameAudio(take.samples, std::span(file.samples).first(take.samples.size())));
        EXPECT_EQ(take.conflictingSamples, 0U);
    }

    /// Kills an engine whose take never reached the producer, and starts another. Returns what the first left.
    RecordedFile crashAndRestart(std::uint64_t takeFrames) {
        producer.emplace(standin::ProducerOptions(), ProducerSwitches{.hearsTake = false, .asksForGaps = false});
        program.emplace(engineCommand(producer->address()));
        EXPECT_TRUE(waitUntil([&] {
            const auto stat = producer->performer().stat;
            return stat && std::min(stat->values[performer_stat::takeFrames],
                                    stat->values[performer_stat::segmentFrames]) >= takeFrames;
        }));
        program->kill();
        crashed = producer->performer().session;

        program.emplace(engineCommand(producer->address()));
        EXPECT_TRUE(waitUntil([&] { return producer->performer().session != crashed; }));
        RecordedFile file = readRecorded(filesOfSession(recordings, crashed).at(0));
        EXPECT_TRUE(
            waitUntil([&] { return zv_rs_covers(producer->take(crashed).offered, file.tags.from, file.tags.to); }));
        return file;
    }

    /// Asks for the left session's tags across its end: the take before it comes whole, every frame after it is
    /// refused, and the blackbox file of the session ends there too.
    void expectNothingAfterTheLeave(std::uint64_t left, std::uint64_t heard) {
        ASSERT_TRUE(waitUntil([&] { return producer->performer().session != left; }));
        const zv_range asked{producer->take(left).t0, heard + 3 * kSecond};
        producer->askFor(left, asked);
        ASSERT_TRUE(waitUntil([&] {
            const standin::TakeAssembly take = producer->take(left);
            return take.notHeld.count == 1 && take.notHeld.ranges[0] == zv_range{take.end(), asked.to} &&
                   take.missing().count == 0;
        }));
        // The frames captured before the BYE and not yet sent live are the sender's last few blocks.
        const standin::TakeAssembly take = producer->take(left);
        EXPECT_GE(take.end(), heard);
        EXPECT_LT(take.end(), heard + kSecond / 2);
        const auto files = filesOfSession(recordings, left);
        ASSERT_EQ(files.size(), 1U);
        const RecordedFile file = readRecorded(files[0]);
        EXPECT_EQ(file.tags, (zv_range{take.t0, take.end()}));
        EXPECT_TRUE(sameAudio(take.samples, file.samples));
        EXPECT_EQ(take.conflictingSamples, 0U);
    }

    [[nodiscard]] std::uintmax_t recordedBytes() const {
        std::uintmax_t bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(recordings)) {
            if (entry.path().extension() == ".caf") bytes += entry.file_size();
        }
        return bytes;
    }

    std::optional<ChildProcess> program;
    std::uint64_t crashed = 0;
};

constexpr std::uint64_t kOwnMonitoringFrames = 2 * kSecond;

// The card and the own monitoring go on after a Leave, with the voice on the input; the producer's next session with
// this performer may still ask for the old one's tags.
TEST_F(Recovery, NothingCapturedAfterALeaveBelongsToTheSessionThatWasLeft) {
    config.sim_voice = 0.25;
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond));
    const std::uint64_t left = producer->performer().session;
    ASSERT_EQ(zv_pc_detach(engine.get()), 0);
    ASSERT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
    const std::uint64_t heard = producer->take(left).end();
    const std::uint64_t cycles = snapshot().io_cycles;
    ASSERT_TRUE(waitForSnapshot(
        [&](const zv_pc_snap& state) { return state.io_cycles > cycles + kOwnMonitoringFrames / config.sim_buf; }));

    ASSERT_EQ(zv_pc_attach(engine.get(), {.connect = producer->address()}), 0);
    expectNothingAfterTheLeave(left, heard);
    EXPECT_EQ(producer->performer().sessionsResumed, 0);
}

TEST_F(Recovery, NothingCapturedAfterALeaveComesBackUnderItsSessionAfterAKill) {
    producer.emplace();
    Command command = engineCommand(producer->address());
    command.insert(command.end(), {"--sim-voice", "0.25", "--test-leave-on-line"});
    program.emplace(command);
    ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= kSecond; }));
    const std::uint64_t left = producer->performer().session;
    program->send("\n");
    ASSERT_TRUE(program->waitForOutput("left the session"));
    ASSERT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
    const std::uint64_t heard = producer->take(left).end();
    const std::uintmax_t bytes = recordedBytes();
    ASSERT_TRUE(waitUntil([&] { return recordedBytes() >= bytes + 8 * kOwnMonitoringFrames; }));
    program->kill();

    program.emplace(engineCommand(producer->address()));
    expectNothingAfterTheLeave(left, heard);
}

TEST_F(Recovery, AfterACutSocketTheSessionResumesAndTheGapIsResent) {
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond / 2));
    producer->set(&ProducerSwitches::hearsTake, false);
    const std::uint64_t heard = producer->take().frames();
    ASSERT_TRUE(waitForSnapshot([&](const zv_pc_snap& state) { return state.take_frames > heard + kSecond / 2; }));
    producer->cutLink();
    ASSERT_TRUE(waitUntil([&] { return producer->performer().sessionsResumed == 1; }));
    producer->set(&ProducerSwitches::hearsTake, true);

    ASSERT_TRUE(waitForMoreTake(3 * kSecond));
    ASSERT_TRUE(waitUntil([&] { return producer->take().isWhole(); }));
    EXPECT_GE(producer->take().resentFrames, kSecond / 4);
    EXPECT_EQ(producer->performer().sessionsOpened, 1);
    expectTakeEqualsDisk();
}

// A producer that falls behind and catches up streams on from where it is, as after a reconnection: the frames it never
// sent lie below the backing track's end as a hole, which the card plays as silence and STAT names as a gap.
TEST_F(Recovery, TheBackingTrackThatNeverCameIsNamedInStatAsTheSilenceItPlayed) {
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond / 2));
    // Shorter than J, so that the performer never runs out of the track: all of the silence is the hole's.
    const std::uint64_t firstWithheld = producer->playhead();
    producer->set(&ProducerSwitches::sendsMinus, false);
    const std::uint64_t lastSentBefore = producer->playhead();
    ASSERT_TRUE(waitUntil([&] { return producer->playhead() >= lastSentBefore + kSecond / 2; }));
    const std::uint64_t firstSentAgain = producer->playhead();
    producer->set(&ProducerSwitches::sendsMinus, true);
    const std::uint64_t lastWithheld = producer->playhead();

    ASSERT_TRUE(waitUntil([&] { return producer->performerGaps().frontier > std::int64_t(lastWithheld + kSecond); }));
    const standin::Producer::PerformerGaps gaps = producer->performerGaps();
    EXPECT_TRUE(gaps.unplaced.ranges.empty());
    ASSERT_EQ(gaps.silent.ranges.size(), 1U);
    const zv_range named = gaps.silent.ranges[0];
    EXPECT_LE(named.from, lastSentBefore);
    EXPECT_GE(named.from, firstWithheld);
    EXPECT_GE(named.to, firstSentAgain);
    EXPECT_LE(named.to, lastWithheld);
    EXPECT_EQ(producer->performer().stat->values[performer_stat::underrunFrames], 0U)
        << "the card never ran out of the track";
}

// Quitting ends the session at once, and the card and the blackbox stop after it: the blackbox holds the last frames
// of the take, which never went out live. The next run offers them, and the producer's take becomes whole.
TEST_F(Recovery, AQuitDuringATakeLeavesItsLastFramesToTheNextRun) {
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond));
    const std::uint64_t quit = producer->performer().session;
    engine.reset();
    const standin::TakeAssembly sent = producer->take(quit);
    const RecordedFile file = readRecorded(filesOfSession(recordings, quit).at(0));
    ASSERT_EQ(file.tags.from, sent.t0);
    ASSERT_GE(file.tags.to, sent.end());
    EXPECT_TRUE(sameAudio(sent.samples, std::span(file.samples).first(sent.samples.size())));

    startEngine();
    ASSERT_TRUE(waitUntil([&] {
        const standin::TakeAssembly take = producer->take(quit);
        return take.end() == file.tags.to && take.isWhole();
    }));
    const standin::TakeAssembly take = producer->take(quit);
    EXPECT_TRUE(sameAudio(take.samples, file.samples));
    EXPECT_EQ(take.conflictingSamples, 0U);
}

TEST_F(Recovery, EachConnectionCountsItsOwnStalls) {
    producer.emplace();
    startEngine();
    const auto stallOnce = [&] {
        producer->set(&ProducerSwitches::speaks, false);
        EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.stall; }));
        producer->set(&ProducerSwitches::speaks, true);
        EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.linked && !state.stall; }));
    };
    ASSERT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.live; }));
    stallOnce();
    producer->cutLink();
    ASSERT_TRUE(waitUntil([&] { return producer->performer().sessionsResumed == 1; }));
    stallOnce();

    const std::string logText = os::readFile(logPath).value_or("");
    const auto count = [&](std::string_view text) {
        std::size_t found = 0;
        for (auto at = logText.find(text); at != std::string::npos; at = logText.find(text, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count("соединение то же (застоев 1,"), 2U);
    EXPECT_EQ(count("соединение то же (застоев 2,"), 0U);
}

TEST_F(Recovery, AfterACrashTheOldFilesAreOfferedResentAndDeletedOnceConfirmed) {
    const RecordedFile file = crashAndRestart(kSecond);
    producer->set(&ProducerSwitches::asksForGaps, true);
    ASSERT_TRUE(waitUntil([&] { return producer->take(crashed).isWhole(); }));

    const standin::TakeAssembly take = producer->take(crashed);
    EXPECT_TRUE(sameAudio(take.samples, file.samples));
    EXPECT_TRUE(equalsTestSignal(take.samples, take.t0));
    EXPECT_TRUE(std::filesystem::exists(file.path));
    producer->set(&ProducerSwitches::acknowledges, true);
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(file.path); }));
}

TEST_F(Recovery, ConfirmingMostOfASegmentLeavesARemnantThatStillServes) {
    const RecordedFile file = crashAndRestart(4 * kSecond);
    const zv_range unconfirmed{file.tags.to - 1000, file.tags.to};
    producer->acknowledge(crashed, {file.tags.from, unconfirmed.from});
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(file.path); }));

    const RecordedFile remnant = readRecorded(filesOfSession(recordings, crashed).at(0));
    EXPECT_EQ(remnant.tags, (zv_range{unconfirmed.from - kSecond / 2, unconfirmed.to}));
    EXPECT_TRUE(equalsTestSignal(remnant.samples, remnant.tags.from));

    producer->askFor(crashed, file.tags);
    ASSERT_TRUE(waitUntil([&] { return producer->take(crashed).missing().count == 0; }));
    EXPECT_TRUE(zv_rs_covers(producer->take(crashed).notHeld, file.tags.from, remnant.tags.from));
    const standin::TakeAssembly take = producer->take(crashed);
    EXPECT_TRUE(sameAudio(std::span(take.samples).last(remnant.samples.size()), remnant.samples));
}

/// How long the engine stands still: a moment for which the computer held it up, and longer than the capture ring
/// holds.
class Freeze : public Recovery, public testing::WithParamInterface<int> {
protected:
    /// Stops the program mid-take for the parameter's seconds and lets it go on, then waits until the producer holds
    /// every take of the run, two seconds past the freeze: the running one whole, one that ended up to the last frame
    /// that the blackbox recorded of it; and ends the program as a quit does.
    void freezeMidTake() {
        ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= kSecond; }));
        sessions.push_back(producer->performer().session);
        const std::uint64_t frozenAt = producer->take().end();
        program->signal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(GetParam()));
        program->signal(SIGCONT);
        const std::uint64_t wanted = frozenAt + (GetParam() + 2) * kSecond;
        ASSERT_TRUE(waitUntil([&] {
            const standin::Producer::TakeProgress progress = producer->takeProgress();
            return !program->running() ||
                   (progress.session != sessions.front() ? progress.frames >= 2 * kSecond
                                                         : progress.t0 + progress.frames >= wanted);
        }));
        ASSERT_TRUE(program->running()) << lastLines(program->errors(), 5);
        const std::uint64_t running = producer->performer().session;
        if (running != sessions.front()) sessions.push_back(running);
        // A card's restart ends its session without sending the take that the card captured since the last round: those
        // frames are on disk only until the inventory offers them, seconds into the next session, and the producer asks
        // for them. The quit waits for them; the running session's take is sent up to its end before the goodbye.
        for (const std::uint64_t session : sessions) {
            if (session == running) {
                EXPECT_TRUE(waitUntil([&] { return producer->take(session).isWhole(); })) << session;
            } else {
                EXPECT_TRUE(producerHoldsTheRecordedTake(*producer, session, {recordings}, kPatience)) << session;
            }
        }
        EXPECT_EQ(program->terminate(), 0);
    }

    /// Every session of the run at the producer, whole up to the last frame that the blackbox recorded of it, and
    /// equal to its files.
    void expectEveryTakeOnDisk() {
        for (const std::uint64_t session : sessions)
            EXPECT_TRUE(producerHoldsTheRecordedTake(*producer, session, {recordings}, kPatience)) << session;
    }

    std::vector<std::uint64_t> sessions;
};

/// The simulated card makes up the time that it missed at once, in one stretch of cycles, which no card does: the
/// capture ring takes it while the blackbox writes it out, and whether the blackbox keeps up with a burst longer than
/// the ring turns on how busy the machine is. So it is frozen only for as long as the ring holds; the longer freeze is
/// a device's, whose time goes on.
class FreezeOnTheSimulatedCard : public Freeze {};

// The simulated card catches up on the time that it missed, in one stretch of cycles: the capture ring takes what it
// captures meanwhile, and every frame of the take reaches the producer once, as the blackbox holds it.
TEST_P(FreezeOnTheSimulatedCard, KeepsEveryFrameOfTheTake) {
    producer.emplace();
    program.emplace(engineCommand(producer->address()));
    freezeMidTake();
    expectEveryTakeOnDisk();
}

// A card whose time went on without the engine: its next cycle comes seconds later, the session ends there and a new
// one begins, each whole at the producer and on disk.
TEST_P(Freeze, OnADeviceWhoseTimeWentOnKeepsEveryFrameOfBothSessions) {
    const NullDevice stage{.uid = "stage"};
    PrivatePipeWire daemon({stage});
    producer.emplace();
    program.emplace(Command{programPath("zv-engine"), "--device", stage.uid, "--allow-silent-input", "--connect",
                            producer->address(), "--bb-dir", recordings, "--bb-low-disk-ok", "--log", logPath});
    freezeMidTake();
    expectEveryTakeOnDisk();
}

std::string forSeconds(const testing::TestParamInfo<int>& info) {
    return "For" + std::to_string(info.param) + "Seconds";
}

INSTANTIATE_TEST_SUITE_P(Seconds, FreezeOnTheSimulatedCard, testing::Values(5), forSeconds);
INSTANTIATE_TEST_SUITE_P(Seconds, Freeze, testing::Values(5, 40), forSeconds);

// The producer confirms all that it holds of the take just as the performer quits, a little before or after its
// goodbye: what the confirmation reached may go, and the next run brings the producer the rest, every frame that the
// quitting run left on disk among it.
TEST_F(Recovery, AConfirmationThatMeetsAQuitLeavesTheRestOfTheTakeToTheNextRun) {
    producer.emplace();
    struct Quit {
        std::uint64_t session;
        std::uint64_t onDiskTo; ///< The end of what the files hold of it once the run has ended.
    };
    std::vector<Quit> quits;
    for (const int delayMs : {0, 1, 3, 10, 30}) {
        program.emplace(engineCommand(producer->address()));
        ASSERT_TRUE(waitUntil([&] {
            const standin::Producer::TakeProgress progress = producer->takeProgress();
            return (quits.empty() || progress.session != quits.back().session) && progress.frames >= kSecond;
        }));
        const std::uint64_t session = producer->takeProgress().session;
        zv_rs received;
        for (const zv_range& range : producer->received(session).ranges) zv_rs_add(received, range.from, range.to);
        producer->acknowledgeAll(session, received);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        EXPECT_EQ(program->terminate(), 0) << delayMs;
        std::uint64_t onDiskTo = 0;
        for (const std::filesystem::path& path : filesOfSession(recordings, session))
            onDiskTo = std::max(onDiskTo, readSpan(path, session).tags.to);
        quits.push_back({session, onDiskTo});
    }

    program.emplace(engineCommand(producer->address()));
    for (const Quit& quit : quits) {
        EXPECT_TRUE(waitUntil([&] {
            const standin::TakeAssembly take = producer->take(quit.session);
            return take.isWhole() && take.end() >= quit.onDiskTo;
        })) << quit.session;
        const standin::TakeAssembly take = producer->take(quit.session);
        EXPECT_EQ(take.conflictingSamples, 0U);
        EXPECT_TRUE(equalsTestSignal(take.samples, take.t0)) << quit.session;
        for (const std::filesystem::path& path : filesOfSession(recordings, quit.session)) {
            const RecordedFile span = readSpan(path, quit.session);
            ASSERT_GE(span.tags.from, take.t0);
            ASSERT_LE(span.tags.to, take.end());
            EXPECT_TRUE(sameAudio(std::span(span.samples),
                                  std::span(take.samples).subspan(2 * (span.tags.from - take.t0), span.samples.size())))
                << path;
        }
    }
}

std::atomic<double> wallClockAhead{0};

double wallClockSetForward() {
    return static_cast<double>(std::time(nullptr)) + wallClockAhead.load();
}

/// Whether the producer sent its take marks for the session that the performer left, so that its age is counted from
/// their coming rather than from its recording.
class ClockSetForward : public Recovery, public testing::WithParamInterface<bool> {
protected:
    ~ClockSetForward() override {
        engine.reset();
        zv_bb_wall = nullptr;
        wallClockAhead = 0;
    }
};

// The computer's clock is set forward by weeks during a session, as a clock that was behind is put right: the take of a
// session left minutes before, which the producer never confirmed, is none the older for it, in this run or the next.
TEST_P(ClockSetForward, LetsNoUnconfirmedTakeOfTheRunGo) {
    zv_bb_wall = wallClockSetForward;
    config.bb_seg_min = 1.0 / 60;
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(2 * kSecond));
    const std::uint64_t left = producer->performer().session;
    if (GetParam()) {
        const standin::TakeAssembly take = producer->take(left);
        producer->markTake(left, {take.t0, take.end()}, take.end());
        ASSERT_TRUE(waitUntil([&] {
            return os::readFile(logPath).value_or("").find("метки дублей сессии " + std::to_string(left)) !=
                   std::string::npos;
        }));
    }
    ASSERT_EQ(zv_pc_detach(engine.get()), 0);
    ASSERT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
    ASSERT_EQ(zv_pc_attach(engine.get(), {.connect = producer->address()}), 0);
    ASSERT_TRUE(waitUntil([&] { return producer->performer().session != left; }));
    const std::uint64_t live = producer->performer().session;
    ASSERT_TRUE(waitUntil([&] { return filesOfSession(recordings, live).size() >= 2; }));
    const std::vector<std::filesystem::path> leftFiles = filesOfSession(recordings, left);
    ASSERT_FALSE(leftFiles.empty());

    wallClockAhead = 40 * 86400.0;
    // Confirmed whole, a closed file of the live session goes at the next look at the recordings, which weighs every
    // other file by the clock as it now stands.
    std::vector<std::filesystem::path> liveFiles = filesOfSession(recordings, live);
    std::ranges::sort(liveFiles);
    const RecordedFile confirmed = readRecorded(liveFiles.front());
    producer->acknowledge(live, confirmed.tags);
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(confirmed.path); }));
    for (const std::filesystem::path& file : leftFiles) EXPECT_TRUE(std::filesystem::exists(file)) << file;

    // The next run counts by the files' times and by the marks file, which must hold what this one put right.
    startEngine();
    ASSERT_TRUE(waitUntil([&] { return producer->performer().session != live; }));
    for (const std::filesystem::path& file : leftFiles) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Marks, ClockSetForward, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithTheProducersMarks" : "WithoutMarks"; });

std::atomic<bool> diskIsFull{false};

ssize_t writeUnlessFull(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    if (!diskIsFull) return pwrite(descriptor, bytes, length, offset);
    errno = ENOSPC;
    return -1;
}

TEST_F(Recovery, AFullDiskNeverStopsTheLiveTakeAndIsCaughtUpOn) {
    zv_bb_pwrite = writeUnlessFull;
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(1));

    diskIsFull = true;
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.flags & snap_flag::blackboxError; }));
    EXPECT_TRUE(
        waitUntil([&] { return producer->performer().statExtras.at(performer_stat::blackboxErrno) == ENOSPC; }));
    EXPECT_TRUE(waitForMoreTake(kSecond));
    diskIsFull = false;
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return !(state.flags & snap_flag::blackboxError); }));

    const standin::TakeAssembly take = producer->take();
    EXPECT_TRUE(equalsTestSignal(take.samples, take.t0));
    expectTakeEqualsDisk();
}

// The disk of the chosen recordings folder is unmounted lazily mid-take and never comes back, as `umount -l` leaves a
// disk that was pulled out. The engine goes on in the fallback folder with all that the open segment held, and the
// producer's take equals what is there, tag by tag and bit for bit.
TEST_F(Recovery, ADiskUnmountedLazilyMidTakeLeavesTheWholeTakeInTheFallbackFolder) {
    if (!inOwnNamespaces()) return;
    const std::filesystem::path disk = home.path() / "disk";
    std::filesystem::create_directories(disk);
    ASSERT_EQ(::mount("recordings", disk.c_str(), "tmpfs", 0, nullptr), 0);
    std::filesystem::create_directories(disk / "takes");
    config.bb_dir.clear();
    config.bb_pick_dir = disk / "takes";
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(2 * kSecond));

    ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
    ASSERT_TRUE(waitForMoreTake(2 * kSecond));
    const standin::TakeAssembly take = producer->take();
    engine.reset();
    const testing::AssertionResult onDisk = takeEqualsDisk(take, zv_bb_default_dirs().current);
    EXPECT_TRUE(onDisk);
    std::cerr << take.frames() << " frames: " << onDisk.message() << "\n";
    EXPECT_EQ(take.conflictingSamples, 0U);
    EXPECT_NE(os::readFile(logPath).value_or("").find("отмонтирован, к сегменту"), std::string::npos);
}

/// A disk whose writes hang, as a dying one's or a network share's that went away do: each write of samples into a
/// file under `hangingFolder` blocks until `hangs` is cleared, or for 30 s at the most, and then goes through, into the
/// file that the descriptor named when the write began, as in the system.
std::atomic<bool> hangs{false};
std::atomic<int> hangingWrites{0};
std::string hangingFolder;

ssize_t writeUnlessHanging(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    std::error_code error;
    const std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    if (!hangs || !path.starts_with(hangingFolder + "/")) return pwrite(descriptor, bytes, length, offset);
    const os::FileDescriptor file(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    ++hangingWrites;
    static_cast<void>(waitUntil([] { return !hangs; }, std::chrono::seconds(30)));
    const ssize_t written = pwrite(file.get(), bytes, length, offset);
    --hangingWrites;
    return written;
}

/// Whether the folder open at `descriptor` lies under `hangingFolder`, while `hangs` is set.
bool hangsIn(int descriptor) {
    std::error_code error;
    const std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return hangs && (path == hangingFolder || path.starts_with(hangingFolder + "/"));
}

/// Blocks while `hangs` is set, for 30 s at the most.
void hangThere() {
    ++hangingWrites;
    static_cast<void>(waitUntil([] { return !hangs; }, std::chrono::seconds(30)));
    --hangingWrites;
}

int openUnlessHanging(int folder, const char* name, int flags, mode_t mode) {
    if (hangsIn(folder)) hangThere();
    return ::openat(folder, name, flags, mode);
}

int renameUnlessHanging(int fromFolder, const char* from, int toFolder, const char* to) {
    if (hangsIn(fromFolder)) hangThere();
    return ::renameat(fromFolder, from, toFolder, to);
}

std::int64_t freeSpaceUnlessHanging(const char* path, int* error) {
    if (hangs && std::string_view(path).starts_with(hangingFolder)) hangThere();
    struct statvfs volume{};
    if (::statvfs(path, &volume) == 0) return static_cast<std::int64_t>(volume.f_bavail * volume.f_frsize);
    *error = errno;
    return -1;
}

/// Which calls of the chosen folder's disk hang: its writes of samples, or all that its cache does not take for it
/// (the opens, the renames and the look at its free space), while its writes of samples go through.
enum class HangingCalls : int { writes, others };

void hookCalls(HangingCalls calls, bool on) {
    if (calls == HangingCalls::writes) {
        zv_bb_pwrite = on ? writeUnlessHanging : nullptr;
        return;
    }
    zv_bb_openat = on ? openUnlessHanging : nullptr;
    zv_bb_renameat = on ? renameUnlessHanging : nullptr;
    zv_bb_disk_free = on ? freeSpaceUnlessHanging : nullptr;
}

/// The chosen folder's disk stops answering mid-take, on `calls`, for longer than the engine runs on. The live take
/// goes on, writing moves to the fallback folder while the ring still holds what the disk did not take, and the
/// engine's stop does not wait for the disk. Once the disk has answered, after the next start the two folders hold the
/// producer's take once, tag by tag and bit for bit.
void Recovery::recordOnADiskThatStopsAnswering(HangingCalls calls) {
    const std::filesystem::path disk = home.path() / "disk";
    std::filesystem::create_directories(disk);
    ASSERT_EQ(::mount("recordings", disk.c_str(), "tmpfs", 0, nullptr), 0);
    hangingFolder = disk / "takes";
    std::filesystem::create_directories(hangingFolder);
    hookCalls(calls, true);
    config.bb_dir.clear();
    config.bb_pick_dir = hangingFolder;
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond));

    hangs = true;
    const std::string fallback = zv_bb_default_dirs().current;
    // Other calls than writes come every 10 s at the least.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::filesystem::exists(fallback) && !filesOfSession(fallback, producer->take().session).empty();
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(waitForMoreTake(2 * kSecond));
    const standin::TakeAssembly take = producer->take();
    engine.reset();
    EXPECT_GT(hangingWrites, 0) << "the stop waited for the disk";
    EXPECT_EQ(os::readFile(logPath).value_or("").find("снова доступна"), std::string::npos)
        << "a disk that hangs is not back";

    hangs = false;
    ASSERT_TRUE(waitUntil([] { return threadsNamed("zv-bb-disk") == 0; }));
    hookCalls(calls, false);
    startEngine();
    engine.reset();
    const testing::AssertionResult onDisk = takeEqualsDisk(take, {hangingFolder, fallback});
    EXPECT_TRUE(onDisk);
    EXPECT_EQ(take.conflictingSamples, 0U);
    EXPECT_TRUE(equalsTestSignal(take.samples, take.t0));
}

// The write that hung is taken back out of its file once the disk has answered.
TEST_F(Recovery, ADiskWhoseWritesHangHoldsUpNeitherTheTakeNorItsEnd) {
    if (!inOwnNamespaces()) return;
    recordOnADiskThatStopsAnswering(HangingCalls::writes);
}

// The disk's cache still takes the writes of samples, but nothing else.
TEST_F(Recovery, ADiskWhoseOtherCallsHangHoldsUpNeitherTheTakeNorItsEnd) {
    if (!inOwnNamespaces()) return;
    recordOnADiskThatStopsAnswering(HangingCalls::others);
}

/// The look whether a folder under `hangingFolder` is a disk's own, which its first opening makes, while `hangs` is
/// set.
int statxUnlessHanging(int folder, const char* name, int flags, unsigned int mask, struct statx* status) {
    if (hangsIn(folder)) hangThere();
    return ::statx(folder, name, flags, mask, status);
}

// The engine starts on a chosen recordings folder whose disk hangs at the folder's first opening, before the engine
// can know which disk it is. The start does not wait for the disk, the take goes to the default folder, which holds
// the producer's take tag by tag and bit for bit, and the chosen folder is read once its disk answers.
TEST_F(Recovery, StartsInTheDefaultFolderWhenTheChosenFoldersDiskHangsAtItsFirstOpening) {
    if (!inOwnNamespaces()) return;
    const std::filesystem::path disk = home.path() / "disk";
    std::filesystem::create_directories(disk);
    ASSERT_EQ(::mount("recordings", disk.c_str(), "tmpfs", 0, nullptr), 0);
    hangingFolder = disk / "takes";
    std::filesystem::create_directories(hangingFolder);
    zv_bb_statx = statxUnlessHanging;
    hangs = true;
    config.bb_dir.clear();
    config.bb_pick_dir = hangingFolder;
    producer.emplace();
    startEngine();
    EXPECT_GT(hangingWrites, 0) << "the start waited for the disk";
    ASSERT_TRUE(waitForMoreTake(2 * kSecond));
    const std::string fallback = zv_bb_default_dirs().current;
    EXPECT_FALSE(filesOfSession(fallback, producer->take().session).empty());

    hangs = false;
    EXPECT_TRUE(waitUntil([&] {
        return os::readFile(logPath).value_or("").find("выбранная папка " + hangingFolder + " снова доступна") !=
               std::string::npos;
    }));
    const standin::TakeAssembly take = producer->take();
    engine.reset();
    zv_bb_statx = nullptr;
    const testing::AssertionResult onDisk = takeEqualsDisk(take, fallback);
    EXPECT_TRUE(onDisk);
    EXPECT_EQ(take.conflictingSamples, 0U);
    EXPECT_TRUE(equalsTestSignal(take.samples, take.t0));
}

// The producer confirms the frames that it holds while the blackbox cannot write them yet, and they wait in the ring:
// once the disk takes them again, what the producer confirmed may go, and the files still hold every frame after it.
TEST_F(Recovery, AConfirmationOfFramesThatWaitInTheRingLetsGoNothingAfterThem) {
    zv_bb_pwrite = writeUnlessFull;
    producer.emplace(standin::ProducerOptions(), ProducerSwitches{.acknowledges = true});
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond));
    diskIsFull = true;
    ASSERT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.flags & snap_flag::blackboxError; }));
    ASSERT_TRUE(waitForMoreTake(2 * kSecond));
    producer->set(&ProducerSwitches::acknowledges, false);
    const std::uint64_t confirmedTo = producer->take().end();
    diskIsFull = false;
    ASSERT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return !(state.flags & snap_flag::blackboxError); }));
    ASSERT_TRUE(waitForMoreTake(kSecond));
    const standin::TakeAssembly take = producer->take();
    engine.reset();

    std::vector<RecordedFile> spans;
    for (const std::filesystem::path& path : filesOfSession(recordings, take.session))
        spans.push_back(readSpan(path, take.session));
    std::ranges::sort(spans, {}, [](const RecordedFile& span) { return span.tags.from; });
    ASSERT_FALSE(spans.empty());
    EXPECT_LE(spans.front().tags.from, confirmedTo);
    EXPECT_GE(spans.back().tags.to, take.end());
    for (std::size_t at = 0; at < spans.size(); ++at) {
        if (at > 0) EXPECT_EQ(spans[at].tags.from, spans[at - 1].tags.to) << spans[at].path;
        const std::uint64_t to = std::min(spans[at].tags.to, take.end());
        const std::size_t count = 2 * (to - spans[at].tags.from);
        EXPECT_TRUE(sameAudio(std::span(spans[at].samples).first(count),
                              std::span(take.samples).subspan(2 * (spans[at].tags.from - take.t0), count)))
            << spans[at].path;
    }
}

} // namespace
} // namespace zv::test
