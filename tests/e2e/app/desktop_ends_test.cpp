#include "e2e/app/direct_session.h"
#include "os/files.h"
#include "os/folders.h"
#include "support/basics/wait.h"
#include "support/system/namespaces.h"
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

    const std::filesystem::path recordings = home.path() / "takes";
    const std::filesystem::path log = home.path() / "engine.log";
    std::uint64_t session = 0;
};

// A closed terminal or an ended login sends SIGHUP; a shutdown asks with SIGTERM and kills what still runs a few
// seconds later. Each ends the program as a quit does, in time: the producer hears a goodbye and holds the whole take,
// as the disk does.
TEST_F(DesktopEnds, AHangUpOrAShutdownEndsTheProgramAsAQuitDoesWithTheTakeWhole) {
    const std::pair<const char*, int> ways[] = {{"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}};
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
    const NullDevice stage{.uid = "stage"};
    PrivatePipeWire pipeWire({stage});
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    display.emplace();
    app.emplace(*display, Command{"--device", stage.uid, "--connect", producer->address(), "--bb-dir",
                                  recordings.string(), "--log", log.string()});
    ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
    ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 2 * kRate; }));
    std::vector<std::uint64_t> sessions{producer->performer().session};
    const std::uint64_t before = producer->take().end();

    pipeWire.kill();
    std::this_thread::sleep_for(2s);
    pipeWire.start();
    pipeWire.plug(stage);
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
