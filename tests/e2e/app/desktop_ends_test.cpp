#include "e2e/app/direct_session.h"
#include "os/files.h"
#include "os/folders.h"
#include "support/basics/wait.h"
#include "support/system/namespaces.h"
#include "support/system/private_bus.h"
#include "support/system/private_pipewire.h"
#include "support/takes/recorded_takes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace zv::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kRate = 48000;

/// The desktop ends the program mid-take, and the take is judged at the producer and on disk.
class DesktopEnds : public DirectSession {
protected:
    /// The program in a new session with the producer, two seconds into the take.
    void startTaking(const EnvironmentChanges& environment = {}) {
        if (!display) display.emplace();
        app.emplace(*display,
                    Command{"--sim-card", "--connect", producer->address(), "--bb-dir", recordings.string(), "--log",
                            log.string()},
                    environment);
        ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
        // The session of a start before is that of a program that has ended.
        ASSERT_TRUE(waitUntil(
            [&] { return producer->performer().session != session && producer->take().frames() >= 2 * kRate; }));
        session = producer->performer().session;
    }

    /// The take at the producer, whole, and equal to the blackbox's files tag by tag and bit for bit.
    void expectTheTakeWholeAndOnDisk(std::uint64_t session) {
        EXPECT_TRUE(waitUntil([&] { return producer->take(session).isWhole(); })) << session;
        const standin::TakeAssembly take = producer->take(session);
        EXPECT_TRUE(takeEqualsDisk(take, recordings)) << session;
        EXPECT_EQ(take.conflictingSamples, 0U);
    }

    /// A sound server of the test's own with one card, the stage, and the producer and a display, for a session on a
    /// real device rather than on the simulated card.
    void onTheStage() {
        pipeWire.emplace(std::vector{stage});
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        display.emplace();
    }

    const NullDevice stage{.uid = "stage"};
    std::optional<PrivatePipeWire> pipeWire;
    const std::filesystem::path recordings = home.path() / "takes";
    const std::filesystem::path log = home.path() / "engine.log";
    std::uint64_t session = 0;
};

// A closed terminal or an ended login sends SIGHUP; a shutdown asks with SIGTERM and kills what still runs a few
// seconds later; Ctrl+C in the terminal that started it sends SIGINT. Each ends the program as a quit does, in time:
// the producer hears a goodbye and holds the whole take, as the disk does.
TEST_F(DesktopEnds, AHangUpOrAShutdownEndsTheProgramAsAQuitDoesWithTheTakeWhole) {
    const std::pair<const char*, int> ways[] = {{"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const auto& [way, number] : ways) {
        SCOPED_TRACE(way);
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        startTaking();
        if (HasFatalFailure()) return;
        app->process().signal(number);
        // As a session manager does: what has not ended in 5 s is killed.
        const bool ended = waitUntil([&] { return !app->process().running(); }, 5s);
        if (!ended) app->process().signal(SIGKILL);
        EXPECT_TRUE(ended) << "still running 5 s after " << way;
        EXPECT_EQ(app->waitForExit(), 0);
        EXPECT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
        expectTheTakeWholeAndOnDisk(session);
        app.reset();
    }
}

// The display goes away under the program, as at a logout or when the desktop crashes, and Qt ends the program from
// inside its event loop. The session ends there as at a quit: the producer hears a goodbye, the blackbox writes out
// the last frames that it held, and the next start finds the take whole on both sides.
TEST_F(DesktopEnds, WhenTheDisplayGoesTheSessionEndsAsAtAQuitWithTheTakeWhole) {
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    // Qt ends the process with exit() from inside its loop, which destroys nothing that the loop holds: a leak check
    // at that exit would list the fonts and windows of a program that is going, not memory that it lost. The
    // sanitizers' other checks stay.
    const char* sanitizers = std::getenv("ASAN_OPTIONS");
    startTaking(
        {{"ASAN_OPTIONS", (sanitizers && *sanitizers ? std::string(sanitizers) + ":" : "") + "detect_leaks=0"}});
    if (HasFatalFailure()) return;
    display->end();
    EXPECT_TRUE(app->waitForExit().has_value());
    EXPECT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
    app.reset();

    const std::uint64_t ended = session;
    display.reset();
    startTaking();
    if (HasFatalFailure()) return;
    expectTheTakeWholeAndOnDisk(ended);
}

// The sound server restarts mid-take, as after an update or a crash of its own: the card goes and comes back. Each
// session of the run is whole at the producer and on disk.
TEST_F(DesktopEnds, WhenTheSoundServerRestartsEverySessionIsWholeOnBothSides) {
    onTheStage();
    app.emplace(*display, Command{"--device", stage.uid, "--connect", producer->address(), "--bb-dir",
                                  recordings.string(), "--log", log.string()});
    ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
    ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 2 * kRate; }));
    std::vector<std::uint64_t> sessions{producer->performer().session};
    const std::uint64_t before = producer->take().end();

    pipeWire->kill();
    std::this_thread::sleep_for(2s);
    pipeWire->start();
    pipeWire->plug(stage);
    ASSERT_TRUE(waitUntil(
        [&] {
            const standin::TakeAssembly take = producer->take();
            return take.session != sessions.front() ? take.frames() >= 2 * kRate : take.end() >= before + 6 * kRate;
        },
        30s))
        << os::readFile(log).value_or("");
    if (producer->performer().session != sessions.front()) sessions.push_back(producer->performer().session);
    ASSERT_TRUE(quitBySignal());
    for (const std::uint64_t session : sessions) {
        std::cerr << "session " << session << ": " << producer->take(session).frames() << " frames\n";
        expectTheTakeWholeAndOnDisk(session);
    }
}

/// How many of the blackbox's lines about its segments in `engineLog` say `what`: " → " as one opens, " закрыт" as it
/// is closed.
int segmentLines(const std::string& engineLog, std::string_view what) {
    int found = 0;
    std::istringstream lines(engineLog);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("ЧЁРНЫЙ ЯЩИК: сегмент ") != std::string::npos && line.find(what) != std::string::npos) ++found;
    }
    return found;
}

/// The program under a debugger that holds the engine's start on its worker thread, after letting `through` starts
/// run, on the card that `card` names (an option and its value, or one option twice), while every other thread goes on:
/// the moment between a session's start and its engine's, widened at will.
class HeldStart {
public:
    HeldStart(const PrivateDisplay& display, const standin::Producer& producer, const std::filesystem::path& recordings,
              const std::filesystem::path& log, int through, const Command& card = {"--sim-card"})
        : app(display,
              RunningApplication::Launcher{
                  Command{"gdb",
                          "-nx",
                          "-q",
                          "-ex",
                          "set non-stop on",
                          "-ex",
                          "set pagination off",
                          "-ex",
                          "set confirm off",
                          "-ex",
                          "handle SIGPIPE SIGUSR1 SIGUSR2 SIGTERM SIGHUP SIGINT nostop noprint pass",
                          "-ex",
                          "break zv::zv_pc_start",
                          "-ex",
                          "ignore 1 " + std::to_string(through),
                          "-ex",
                          "run &",
                          "--args",
                          RunningApplication::builtProgram().string(),
                          card.front(),
                          card.back(),
                          "--connect",
                          producer.address(),
                          "--bb-dir",
                          recordings.string(),
                          "--log",
                          log.string()}},
              // The end from inside the loop destroys nothing that the loop holds (see the test of the display's
              // end), and the leak check cannot stop a traced process's threads.
              {{"ASAN_OPTIONS", withoutLeakCheck()}}) {}

    /// Until the engine's start is held.
    [[nodiscard]] bool held() {
        return waitUntil([&] { return app.process().output().find("Breakpoint 1,") != std::string::npos; });
    }

    /// Lets the start go on, and any start after it, and returns the program's exit status once it has ended.
    [[nodiscard]] std::optional<int> letGoAndWaitForTheEnd() {
        app.process().send("delete 1\ncontinue -a &\n");
        std::optional<int> status;
        const bool ended = waitUntil([&] {
            const std::string said = app.process().output();
            const std::string::size_type at = said.find("exited with code ");
            if (said.find("exited normally]") != std::string::npos) status = 0;
            if (at != std::string::npos) status = std::stoi(said.substr(at + 17, 2), nullptr, 8);
            if (said.find("terminated with signal") != std::string::npos) status = -1;
            return status.has_value();
        });
        app.process().send("quit\n");
        static_cast<void>(app.waitForExit());
        if (!ended) ADD_FAILURE() << "the program did not end:\n" << app.process().output();
        return status;
    }

    /// To the program itself, and not to the debugger.
    void signalTheProgram(int number) {
        const pid_t debugger = app.process().pid();
        const std::string children = os::readFile(std::filesystem::path("/proc") / std::to_string(debugger) / "task" /
                                                  std::to_string(debugger) / "children")
                                         .value_or("");
        ASSERT_FALSE(children.empty());
        ASSERT_EQ(::kill(std::stoi(children), number), 0);
    }

    RunningApplication app;

private:
    static std::string withoutLeakCheck() {
        const char* sanitizers = std::getenv("ASAN_OPTIONS");
        return (sanitizers && *sanitizers ? std::string(sanitizers) + ":" : "") + "detect_leaks=0";
    }
};

// The program ends while the session's engine is still being started on its worker thread: the display goes, or a
// signal asks it to end. The engine that the start then brings up is stopped there, so the producer holds no session
// left open and the recording that it began is closed; after the display it ran on through the exit before. A start
// held past the end's patience is stopped as it comes up all the same.
TEST_F(DesktopEnds, WhenTheProgramEndsWhileTheEngineStartsItsEngineStopsAsItComesUp) {
    const struct {
        const char* way;
        int signal; ///< 0: the display goes
        int status;
    } ends[] = {{"the display goes", 0, 1}, {"SIGTERM", SIGTERM, 0}, {"SIGINT", SIGINT, 0}, {"SIGHUP", SIGHUP, 0}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.way);
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        if (!display) display.emplace();
        std::filesystem::remove(log);
        HeldStart start(*display, *producer, recordings, log, 0);
        ASSERT_TRUE(start.held()) << start.app.process().output();
        if (end.signal == 0) {
            display->end();
            ASSERT_TRUE(start.app.waitForLog("ending the session as at a quit"));
        } else {
            start.signalTheProgram(end.signal);
            ASSERT_TRUE(start.app.waitForLog("the engine's start had not ended"));
        }
        const std::optional<int> status = start.letGoAndWaitForTheEnd();
        EXPECT_EQ(status, end.status);
        const std::string engineLog = os::readFile(log).value_or("");
        EXPECT_NE(engineLog.find("имитация карты: циклов"), std::string::npos) << "the engine that came up was stopped";
        const standin::PerformerView performer = producer->performer();
        EXPECT_EQ(performer.sessionsOpened, performer.byes) << "no session is left open at the producer";
        EXPECT_EQ(segmentLines(engineLog, " закрыт"), segmentLines(engineLog, " → "))
            << "each segment begun was closed";
        if (end.signal == 0) display.reset();
    }
}

// The desktop's bus goes mid-take, the session bus and the system bus with it, as when the session's daemon crashes:
// the take goes on, and the program still ends at a signal as a quit does, with the take whole on both sides.
TEST_F(DesktopEnds, WhenTheBusGoesMidTakeTheTakeGoesOnAndEndsWhole) {
    std::optional<PrivateBus> bus(std::in_place);
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    startTaking();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return bus->hasOwner("com.vantrell.zolvane.performer"); }))
        << "the program is on that bus";
    const std::uint64_t before = producer->take().end();
    bus.reset();
    EXPECT_TRUE(waitUntil([&] { return producer->take().end() >= before + 2 * kRate; })) << "the take goes on";
    ASSERT_TRUE(app->process().running()) << app->log().toStdString();
    ASSERT_TRUE(quitBySignal());
    EXPECT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
    expectTheTakeWholeAndOnDisk(session);
}

// The producer's take has begun when a change of the buffer's size restarts the card, and the display goes while the
// engine starts again. The engine before had ended its session and closed its files; the one that the start brings
// up is stopped as it comes up, and the next start finds the take whole on both sides.
TEST_F(DesktopEnds, WhenTheDisplayGoesWhileARestartMidTakeStartsTheEngineTheTakeStaysWhole) {
    onTheStage();
    std::optional<HeldStart> start(std::in_place, *display, *producer, recordings, log, 1,
                                   Command{"--device", stage.uid});
    ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 2 * kRate; }));
    session = producer->performer().session;
    RunningApplication& held = start->app;
    held.key("ctrl+comma");
    held.click(Wanted("Audio").withRole("push button").inWindow("Settings"));
    held.openMenu(Wanted("Buffer size").withRole("button menu").inWindow("Settings"));
    display->xdotool({"key", "Down", "Return"});
    ASSERT_TRUE(held.waitFor(Wanted("These changes aren’t applied yet.").inWindow("Settings")));
    held.click(Wanted("Apply").withRole("push button").inWindow("Settings"));
    ASSERT_TRUE(start->held()) << held.process().output();
    display->end();
    ASSERT_TRUE(held.waitForLog("ending the session as at a quit"));
    EXPECT_EQ(start->letGoAndWaitForTheEnd(), 1);
    const std::string engineLog = os::readFile(log).value_or("");
    EXPECT_EQ(segmentLines(engineLog, " закрыт"), segmentLines(engineLog, " → ")) << "each segment begun was closed";
    EXPECT_EQ(producer->performer().sessionsOpened, producer->performer().byes);
    start.reset();

    display.reset();
    display.emplace();
    const std::uint64_t taken = session;
    app.emplace(*display, Command{"--device", stage.uid, "--connect", producer->address(), "--bb-dir",
                                  recordings.string(), "--log", log.string()});
    ASSERT_TRUE(
        waitUntil([&] { return producer->performer().session != taken && producer->take().frames() >= 2 * kRate; }));
    ASSERT_TRUE(quitBySignal());
    expectTheTakeWholeAndOnDisk(taken);
}

/// The files that the program keeps in `folder`, and what each holds.
std::map<std::filesystem::path, std::string> keptIn(const std::filesystem::path& folder) {
    std::map<std::filesystem::path, std::string> kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) kept[entry.path()] = os::readFile(entry.path()).value_or("");
    }
    return kept;
}

/// A file that the program is still writing, beside the one that it replaces once the draft is whole.
bool isDraft(const std::filesystem::path& file) {
    return file.filename().string().starts_with(".draft-");
}

/// Takes all the room that is left on the volume of `folder`.
void fill(const std::filesystem::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), std::ssize(block))) filler.flush();
}

// The program ends while the disk that holds its settings and state is full, after a change that it must write: every
// file that it kept stays whole as it was, nothing half-written is left beside them, and the next start reads them.
TEST_F(DesktopEnds, EndingOnAFullDiskLeavesEverySettingAndStateFileWhole) {
    if (!inOwnNamespaces()) return;
    const std::filesystem::path folders[] = {os::folder(os::Folder::config), os::folder(os::Folder::data)};
    for (const auto& folder : folders) {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700"), 0) << folder;
    }
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    startTaking();
    ASSERT_TRUE(quitBySignal());

    startTaking();
    for (const auto& folder : folders) fill(folder);
    // A write that had put its content on the disk before it was full keeps its draft until the draft takes the file's
    // place; one that begins now finds no room and takes its draft away. So once the folders hold no draft, what they
    // hold stays.
    std::map<std::filesystem::path, std::string> before;
    ASSERT_TRUE(waitUntil([&] {
        before.clear();
        for (const auto& folder : folders) before.merge(keptIn(folder));
        return std::ranges::none_of(before, [](const auto& kept) { return isDraft(kept.first); });
    }));
    for (const auto& folder : folders) before.erase(folder / "filler");
    ASSERT_FALSE(before.empty());
    // The window moved: its frame is a setting, written as the program ends, once the program has seen it move.
    const std::optional<std::string> window = display->findWindow("ZOLVANE");
    ASSERT_TRUE(window);
    const auto placed = [&] { return app->control(Wanted("ZOLVANE")).frame.topLeft(); };
    const QPoint unmoved = placed();
    display->xdotool({"windowmove", "--sync", *window, "40", "60"});
    ASSERT_TRUE(waitUntil([&] { return placed() != unmoved; }));
    ASSERT_TRUE(quitBySignal());
    std::map<std::filesystem::path, std::string> after;
    for (const auto& folder : folders) {
        std::filesystem::remove(folder / "filler");
        after.merge(keptIn(folder));
    }
    for (const auto& [file, content] : before) {
        ASSERT_TRUE(after.contains(file)) << file << " is gone";
        // No write could begin, so each file holds what it held, whole.
        EXPECT_EQ(after[file], content) << file;
    }
    for (const auto& [file, content] : after) EXPECT_TRUE(before.contains(file)) << file << " is new";

    startTaking();
    ASSERT_TRUE(quitBySignal());
    for (const auto& [file, content] : keptIn(folders[0])) {
        if (file.extension() == ".json") EXPECT_TRUE(nlohmann::json::accept(content)) << file;
    }
}

} // namespace
} // namespace zv::test
