#include "e2e/app/direct_session.h"
#include "os/files.h"
#include "os/folders.h"
#include "support/basics/build_paths.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/private_bus.h"
#include "support/system/private_pipewire.h"
#include "support/takes/recorded_takes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/mount.h>
#include <sys/statvfs.h>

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

/// The desktop, the producer, the card or a freeze ends a session mid-take, and the take is judged at the producer and
/// on disk.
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

    /// The take at the producer, whole to the last frame that the blackbox recorded, and equal to the blackbox's files
    /// tag by tag and bit for bit.
    void expectTheTakeWholeAndOnDisk(std::uint64_t session, std::chrono::seconds patience = kPatience) {
        EXPECT_TRUE(producerHoldsTheRecordedTake(*producer, session, {recordings}, patience)) << session;
    }

    /// A sound server of the test's own with one card, the stage, and the producer and a display, for a session on a
    /// real device rather than on the simulated card.
    void onTheStage() {
        pipeWire.emplace(std::vector{stage});
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        display.emplace();
    }

    /// The program on the card `stage` of the test's sound server, two seconds into the take.
    void startTakingOnTheStage(const EnvironmentChanges& environment = {}) {
        app.emplace(*display,
                    Command{"--device", stage.uid, "--connect", producer->address(), "--bb-dir", recordings.string(),
                            "--log", log.string()},
                    environment);
        ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
        ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 2 * kRate; }));
        session = producer->performer().session;
        sessions = {session};
    }

    /// A sound server with headphones and a microphone of their own, and the program on the two in `language`, with
    /// the producer hearing it.
    void startOnHeadphonesAndMicrophone(const char* language) {
        pipeWire.emplace(std::vector{phones, microphone});
        hearTheHeadphones();
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        if (!display) display.emplace();
        app.emplace(*display,
                    Command{"--device", phones.uid, "--in-device", microphone.uid, "--connect", producer->address(),
                            "--bb-dir", recordings.string(), "--log", log.string()},
                    EnvironmentChanges{{"PERFORMER_LANG", language}});
        ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
        ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 2 * kRate; }));
        session = producer->performer().session;
    }

    /// What the headphones play, the backing track among it, reaches the microphone.
    void hearTheHeadphones() {
        for (const char* channel : {"AUX0", "AUX1"})
            pipeWire->connect(phones.uid + ":monitor_" + channel, microphone.uid + ":input_" + channel);
    }

    /// Whether a second of the take of the session `in`, from `from` on, holds nothing but zeros.
    [[nodiscard]] bool silentSecond(std::uint64_t in, std::uint64_t from) const {
        const standin::TakeAssembly take = producer->take(in);
        const auto first = take.samples.begin() + static_cast<std::ptrdiff_t>(2 * (from - take.t0));
        return std::all_of(first, first + 2 * kRate, [](float sample) { return sample == 0; });
    }

    /// Whether an engine answers the producer's pings for a few seconds from now.
    [[nodiscard]] bool engineAnswers() const {
        const std::size_t before = producer->performer().roundTripsMs.size();
        return waitUntil([&] { return producer->performer().roundTripsMs.size() >= before + 4; });
    }

    /// Adds the producer's session to those of the run, once the program has gone on in a new one.
    void noteTheNextSession() {
        const std::uint64_t now = producer->performer().session;
        if (std::ranges::find(sessions, now) == sessions.end()) sessions.push_back(now);
    }

    /// Until the producer holds the take of the session `first` up to the tag `end`, or `frames` of a session after it.
    [[nodiscard]] bool takeGoesOn(std::uint64_t first, std::uint64_t end, std::uint64_t frames) const {
        return waitUntil(
            [&] {
                const standin::Producer::TakeProgress take = producer->takeProgress();
                return take.session != first ? take.frames >= frames : take.t0 + take.frames >= end;
            },
            30s);
    }

    const NullDevice stage{.uid = "stage"};
    const NullDevice spare{.uid = "spare"};
    const NullDevice phones{.uid = "phones", .kind = NullDevice::Kind::output};
    const NullDevice microphone{.uid = "microphone", .kind = NullDevice::Kind::input};
    std::optional<PrivatePipeWire> pipeWire;
    const std::filesystem::path recordings = home.path() / "takes";
    const std::filesystem::path log = home.path() / "engine.log";
    std::uint64_t session = 0;
    std::vector<std::uint64_t> sessions; ///< Of the run on the stage, from the first on.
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

// The producer ends the session from their side while a take records: the window no longer shows a take recording
// that nobody can be making, as the engine itself forgets it at the goodbye.
TEST_F(DesktopEnds, AProducerWhoEndsTheSessionMidTakeLeavesNoTakeShownRecording) {
    const std::pair<const char*, const char*> languages[] = {{"en", "Recording · take 1"}, {"ru", "Запись · дубль 1"}};
    for (const auto& [language, recording] : languages) {
        SCOPED_TRACE(language);
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        startTaking({{"PERFORMER_LANG", language}});
        if (HasFatalFailure()) return;
        producer->startTake(1);
        ASSERT_TRUE(app->waitFor(Wanted::containing(recording)));
        producer->sayBye();
        EXPECT_TRUE(app->waitUntilGone(Wanted::containing(recording)));
        app->saveScreenshot(std::string("ended-mid-take-") + language);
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
    startTakingOnTheStage();
    if (HasFatalFailure()) return;
    const std::uint64_t before = producer->take().end();

    pipeWire->kill();
    std::this_thread::sleep_for(2s);
    pipeWire->start();
    pipeWire->plug(stage);
    ASSERT_TRUE(takeGoesOn(sessions.front(), before + 6 * kRate, 2 * kRate)) << os::readFile(log).value_or("");
    noteTheNextSession();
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

/// The port of a "host:port" address.
std::uint16_t portOf(const std::string& address) {
    return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

/// What the window says of a card that went, in one language.
struct CardWords {
    const char* language;
    const char* recording;
    const char* banner; ///< in the window while the engine is still on the card that went
    const char* gone;   ///< the notice's title
    const char* inUse;  ///< the notice's line
    const char* heard;
    const char* unheard;
};

const CardWords kCardWordsEnglish{"en",
                                  "Recording · take 1",
                                  "stage was disconnected. Reconnect it or choose another output.",
                                  "stage was disconnected",
                                  "Now using spare.",
                                  "Mira can hear you",
                                  "Mira can’t hear you"};
const CardWords kCardWordsRussian{"ru",
                                  "Запись · дубль 1",
                                  "Устройство «stage» отключено. Подключите его или выберите другой выход.",
                                  "Отключено: stage",
                                  "Сейчас работает spare.",
                                  "Mira вас слышит",
                                  "Mira вас не слышит"};

// The card that the take is recorded on is pulled out mid-take, and another one is there or is plugged in later. The
// window says which card went, and the program moves to the other and says so: at once between takes, and once the
// producer's recording has ended while one runs, as a move ends the session. Until it has moved, the card that went
// has stopped, and the window says that the producer does not hear the performer, and nothing of the other card. The
// notice closes at a click on its close button. The take goes on on the other card, and every session of the run is
// whole at the producer and equal to the disk.
TEST_F(DesktopEnds, WhenTheCardGoesTheTakeMovesToAnotherWithEverySessionWhole) {
    const struct {
        const char* when;
        bool recording;
        bool spareLater;
        const CardWords& words;
    } cases[] = {{"between takes", false, false, kCardWordsEnglish},
                 {"while the producer records", true, false, kCardWordsRussian},
                 {"with no other card until one is plugged in", false, true, kCardWordsEnglish}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        app.reset();
        pipeWire.emplace(c.spareLater ? std::vector{stage} : std::vector{stage, spare});
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        if (!display) display.emplace();
        startTakingOnTheStage({{"PERFORMER_LANG", c.words.language}});
        if (HasFatalFailure()) return;
        if (c.recording) {
            producer->sendEvent(standin::numberEvent("rec_on", 1));
            ASSERT_TRUE(app->waitFor(c.words.recording));
        }
        const std::uint64_t before = producer->take().end();

        pipeWire->unplug(stage.uid);
        const Wanted banner(c.words.banner);
        const std::string shot = std::string("card-gone-") + (c.recording ? "mid-take-" : "") +
                                 (c.spareLater ? "alone-" : "") + c.words.language;
        if (c.recording || c.spareLater) {
            EXPECT_TRUE(app->waitFor(banner)) << "the engine is still on the card that went";
            EXPECT_TRUE(app->waitFor(c.words.unheard));
            EXPECT_FALSE(app->find(c.words.inUse)) << "the engine is not on the other card yet";
            display->saveScreenshot(artifactPath("app/" + shot + "-waiting.png"));
        }
        if (c.spareLater) pipeWire->plug(spare);
        if (c.recording) producer->sendEvent(standin::numberEvent("rec_off", 1));
        EXPECT_TRUE(app->waitFor(c.words.gone));
        EXPECT_TRUE(app->waitFor(c.words.inUse));
        display->saveScreenshot(artifactPath("app/" + shot + "-moved.png"));
        app->click(Wanted("×"));
        EXPECT_TRUE(app->waitUntilGone(c.words.inUse)) << "the notice's close button takes it away";
        ASSERT_TRUE(takeGoesOn(sessions.front(), before + 4 * kRate, 4 * kRate)) << os::readFile(log).value_or("");
        noteTheNextSession();
        EXPECT_TRUE(app->waitUntilGone(banner));
        EXPECT_TRUE(app->waitFor(c.words.heard));
        if (sessions.size() > 1) expectTheTakeWholeAndOnDisk(sessions.front());
        ASSERT_TRUE(quitBySignal());
        for (const std::uint64_t session : sessions) expectTheTakeWholeAndOnDisk(session);
    }
}

/// What the window says of a recording input of its own that went, in one language.
struct InputWords {
    const char* language;
    const char* recording;
    const char* banner;
    const char* heard;
    const char* unheard;
    /// Once no input is left at all.
    const char* noInput = nullptr;
    /// The notice of a device in use in place of one that went.
    const char* inUse = nullptr;
};

// A recording input of its own, as a microphone beside the card the performer listens on, is pulled out mid-take. It
// was the pair's clock, so the card starts again on the output's, which breaks the session, and the engine goes on in
// a new one while the take records: no stall is seen, and the engine records zeros and sends them. The window names
// the input that went and says that the producer does not hear the performer, not only while the session is
// rebuilt, and every session of the take is whole at the producer and on disk.
TEST_F(DesktopEnds, WhenTheRecordingInputGoesMidTakeTheWindowSaysThatTheProducerDoesNotHear) {
    const InputWords cases[] = {
        {"en", "Recording · take 1", "microphone was disconnected. Reconnect it or choose another input.",
         "Mira can hear you", "Mira can’t hear you"},
        {"ru", "Запись · дубль 1", "Устройство «microphone» отключено. Подключите его или выберите другой вход.",
         "Mira вас слышит", "Mira вас не слышит"}};
    for (const InputWords& c : cases) {
        SCOPED_TRACE(c.language);
        app.reset();
        startOnHeadphonesAndMicrophone(c.language);
        if (HasFatalFailure()) return;
        producer->sendEvent(standin::numberEvent("rec_on", 1));
        ASSERT_TRUE(app->waitFor(c.recording));
        ASSERT_TRUE(app->waitFor(c.heard));
        ASSERT_FALSE(silentSecond(session, producer->take().end() - 2 * kRate))
            << "the microphone is heard before it goes";

        pipeWire->unplug(microphone.uid);
        EXPECT_TRUE(app->waitFor(c.banner));
        ASSERT_TRUE(waitUntil([&] { return producer->performer().session != session; }))
            << os::readFile(log).value_or("");
        // The producer records on in each new session, so the engine stays on the pair until the take ends. The card
        // may start again twice, each time in a new session, where the pair hears of the input's going after the
        // card has: the take goes on in the last.
        std::vector<std::uint64_t> sessions{session};
        ASSERT_TRUE(waitUntil([&] {
            if (const std::uint64_t current = producer->performer().session; current != sessions.back()) {
                sessions.push_back(current);
                producer->sendEvent(standin::numberEvent("rec_on", 1));
            }
            return producer->take(sessions.back()).frames() >= 2 * kRate;
        })) << os::readFile(log).value_or("");
        const std::uint64_t next = sessions.back();
        EXPECT_TRUE(silentSecond(next, producer->take(next).end() - 2 * kRate)) << "the engine records zeros";
        EXPECT_TRUE(app->waitFor(c.unheard));
        EXPECT_FALSE(app->find(c.heard)) << "nothing but zeros reaches the producer";
        display->saveScreenshot(artifactPath(std::string("app/input-gone-mid-take-") + c.language + ".png"));
        ASSERT_TRUE(quitBySignal());
        for (const std::uint64_t each : sessions) expectTheTakeWholeAndOnDisk(each);
    }
}

// The microphone beside the headphones is pulled out and no other input is there: between takes, or while the
// producer records, when the engine stays on the pair until the take ends. Then the engine goes on on the headphones
// alone, where it asked them for the microphone's channel and did not start at all, which left the producer without
// a session and the window saying that the producer heard the performer. It records nothing, so the window says that
// no input device is there and that the producer can't hear the performer, and names no device in use in the
// microphone's place. The microphone plugged in again is taken up again and heard, and every session is whole at the
// producer and on disk.
TEST_F(DesktopEnds, WithNoRecordingInputLeftTheEngineGoesOnOnTheHeadphonesAndTheWindowSaysSo) {
    const struct {
        bool recording;
        InputWords words;
    } cases[] = {
        {false,
         {"en", "Recording · take 1", "microphone was disconnected. Reconnect it or choose another input.",
          "Mira can hear you", "Mira can’t hear you", "No input device was found. Connect a microphone.", "Now using"}},
        {true,
         {"ru", "Запись · дубль 1", "Устройство «microphone» отключено. Подключите его или выберите другой вход.",
          "Mira вас слышит", "Mira вас не слышит", "Устройство ввода не найдено. Подключите микрофон.",
          "Сейчас работает"}}};
    for (const auto& [recording, c] : cases) {
        SCOPED_TRACE(recording ? "while the producer records" : "between takes");
        app.reset();
        startOnHeadphonesAndMicrophone(c.language);
        if (HasFatalFailure()) return;
        sessions = {session};
        ASSERT_TRUE(app->waitFor(c.heard));
        if (recording) {
            producer->sendEvent(standin::numberEvent("rec_on", 1));
            ASSERT_TRUE(app->waitFor(c.recording));
        }
        const std::string shot = std::string("app/no-input-left-") + (recording ? "mid-take-" : "") + c.language;

        pipeWire->unplug(microphone.uid);
        if (recording) {
            EXPECT_TRUE(app->waitFor(c.banner));
            producer->sendEvent(standin::numberEvent("rec_off", 1));
        }
        EXPECT_TRUE(app->waitFor(c.noInput));
        EXPECT_TRUE(app->waitFor(c.unheard));
        // It answers the producer, though its session holds no take: a card without inputs has none to send.
        EXPECT_TRUE(engineAnswers()) << "the engine runs on the headphones alone\n" << os::readFile(log).value_or("");
        EXPECT_FALSE(app->find(c.heard));
        EXPECT_FALSE(app->find(Wanted::containing(c.inUse))) << "no other input is in use";
        display->saveScreenshot(artifactPath(shot + "-alone.png"));

        pipeWire->plug(microphone);
        hearTheHeadphones();
        EXPECT_TRUE(app->waitUntilGone(c.noInput));
        EXPECT_TRUE(app->waitFor(c.heard));
        ASSERT_TRUE(waitUntil([&] {
            const standin::TakeAssembly take = producer->take();
            return take.session != session && take.frames() >= 2 * kRate &&
                   !silentSecond(take.session, take.end() - kRate);
        })) << "the microphone is heard again\n"
            << os::readFile(log).value_or("");
        noteTheNextSession();
        display->saveScreenshot(artifactPath(shot + "-back.png"));
        ASSERT_TRUE(quitBySignal());
        for (const std::uint64_t each : sessions) expectTheTakeWholeAndOnDisk(each);
    }
}

/// What the window says once no engine runs, in one language.
struct StoppedWords {
    const char* language;
    const char* pill;
    const char* why;
    const char* heard;
    const char* unheard;
};

// The sound server is made to run at 96 kHz, as a setting of the person's own can force it, while the headphones run
// at 48 kHz alone; then the microphone beside them is pulled out, and the engine that starts again on the headphones
// does not start at all, since the server will not run them at their rate. No engine runs, where the window went on
// saying that the producer heard the performer and that the link was good. It says that the audio stopped, that
// nothing records and nobody hears the performer, and shows no grade of the link.
// Until an engine runs again: then the producer hears the performer, as the window says.
TEST_F(DesktopEnds, WhenTheEngineDoesNotStartAgainTheWindowSaysThatNothingRecordsAndNobodyHears) {
    const NullDevice fixedPhones{.uid = "phones", .kind = NullDevice::Kind::output, .properties = "audio.rate=48000"};
    const StoppedWords cases[] = {
        {"en", "Audio stopped", "Nothing is recorded, and nobody hears you", "Mira can hear you",
         "Mira can’t hear you"},
        {"ru", "Звук остановлен", "Запись не идёт, и вас никто не слышит", "Mira вас слышит", "Mira вас не слышит"}};
    for (const StoppedWords& c : cases) {
        SCOPED_TRACE(c.language);
        app.reset();
        pipeWire.emplace(std::vector{fixedPhones, microphone});
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        if (!display) display.emplace();
        app.emplace(*display,
                    Command{"--device", phones.uid, "--in-device", microphone.uid, "--connect", producer->address(),
                            "--bb-dir", recordings.string(), "--log", log.string()},
                    EnvironmentChanges{{"PERFORMER_LANG", c.language}});
        ASSERT_TRUE(app->waitFor(c.heard));
        ASSERT_TRUE(app->waitFor("Good"));

        pipeWire->forceRate(96000);
        pipeWire->unplug(microphone.uid);
        EXPECT_TRUE(app->waitFor(Wanted::containing(c.pill))) << os::readFile(log).value_or("");
        EXPECT_TRUE(app->waitFor(Wanted::containing(c.why)));
        EXPECT_TRUE(app->waitFor(c.unheard));
        EXPECT_FALSE(app->find(c.heard));
        EXPECT_FALSE(app->find("Good"));
        display->saveScreenshot(artifactPath(std::string("app/engine-stopped-") + c.language + ".png"));

        // Once the server lets the headphones run at their rate, the microphone that comes back starts an engine
        // again, and the window says so.
        pipeWire->forceRate(0);
        pipeWire->plug(microphone);
        EXPECT_TRUE(app->waitFor(c.heard));
        EXPECT_TRUE(app->waitFor("Good"));
        EXPECT_TRUE(app->waitUntilGone(Wanted::containing(c.pill)));
    }
}

/// What the window says of a producer whose program froze, in one language.
struct FrozenWords {
    const char* language;
    const char* heard;
    const char* unheard;
};

class ProducerFrozen : public DesktopEnds, public testing::WithParamInterface<FrozenWords> {};

// The producer's program is frozen mid-take, its link open and taking nothing, when the performer quits: the window
// has stopped saying that the producer hears the performer and says that they can't, the goodbye cannot reach it, and
// the program still ends at once and cleanly. What never reached the producer is in the blackbox, and the next start
// gives it, with the rest of that session, to the producer that is there then.
TEST_P(ProducerFrozen, AQuitMeanwhileEndsAtOnceAndTheNextStartBringsItTheTake) {
    const FrozenWords& words = GetParam();
    ChildProcess studio({programPath("zv-producer"), "--port", "0", "--jitter-ms", "1500"});
    ASSERT_TRUE(studio.waitForOutput("\n"));
    const std::string greeting = studio.output();
    const std::string address = greeting.substr(greeting.rfind(' ') + 1, greeting.size() - greeting.rfind(' ') - 2);
    display.emplace();
    app.emplace(*display,
                Command{"--sim-card", "--connect", address, "--bb-dir", recordings.string(), "--log", log.string()},
                EnvironmentChanges{{"PERFORMER_LANG", words.language}});
    ASSERT_TRUE(app->waitFor(words.heard));
    ASSERT_TRUE(waitUntil([&] { return runCommand({"grep", "-q", "| take [1-9]", log}).status == 0; }));
    studio.signal(SIGSTOP);
    // Long enough for the connection's buffers to fill, so that nothing more can be written to it.
    std::this_thread::sleep_for(5s);
    EXPECT_TRUE(app->waitUntilGone(words.heard)) << "nothing answers the performer";
    EXPECT_TRUE(app->waitFor(words.unheard));
    app->saveScreenshot(std::string("producer-frozen-") + words.language);

    app->process().signal(SIGTERM);
    const bool ended = waitUntil([&] { return !app->process().running(); }, 5s);
    if (!ended) app->process().signal(SIGKILL);
    EXPECT_TRUE(ended) << "still running 5 s after SIGTERM";
    EXPECT_EQ(app->waitForExit(), 0);
    app.reset();
    studio.signal(SIGKILL);
    static_cast<void>(studio.wait());
    const std::string engineLog = os::readFile(log).value_or("");
    const std::string welcome = "WELCOME: сессия ";
    const std::string::size_type at = engineLog.find(welcome);
    ASSERT_NE(at, std::string::npos);
    const std::uint64_t left = std::stoull(engineLog.substr(at + welcome.size()));

    producer.emplace(standin::ProducerOptions{.link = {.listenPort = portOf(address)}, .name = "Mira"});
    startTaking();
    if (HasFatalFailure()) return;
    expectTheTakeWholeAndOnDisk(left);
    ASSERT_TRUE(quitBySignal());
    expectTheTakeWholeAndOnDisk(left);
}

INSTANTIATE_TEST_SUITE_P(Languages, ProducerFrozen,
                         testing::Values(FrozenWords{"en", "Producer can hear you", "Producer can’t hear you"},
                                         FrozenWords{"ru", "Producer вас слышит", "Producer вас не слышит"}),
                         [](const testing::TestParamInfo<FrozenWords>& info) { return info.param.language; });

/// How long the whole program stands still: a moment, as long as the capture ring holds, and over a minute, as when
/// a laptop's lid is closed mid-take.
class Frozen : public DesktopEnds, public testing::WithParamInterface<int> {};

// The whole program is stopped mid-take and let go again, on a card whose time went on meanwhile: the producer heard
// nothing for as long, and the card's next cycle comes seconds later. The program goes on by itself, in a new session
// from where the card's run broke off, and every session of the run is whole at the producer and equal to the disk.
TEST_P(Frozen, GoesOnByItselfWithEverySessionWhole) {
    onTheStage();
    startTakingOnTheStage();
    if (HasFatalFailure()) return;
    const std::uint64_t frozenAt = producer->take().end();

    app->process().signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(GetParam()));
    app->process().signal(SIGCONT);
    ASSERT_TRUE(takeGoesOn(sessions.front(), frozenAt + (GetParam() + 4) * kRate, 4 * kRate))
        << os::readFile(log).value_or("");
    noteTheNextSession();
    EXPECT_TRUE(app->waitFor("Mira can hear you"));
    app->saveScreenshot("frozen-for-" + std::to_string(GetParam()) + "-seconds");
    if (sessions.size() > 1) expectTheTakeWholeAndOnDisk(sessions.front());
    ASSERT_TRUE(quitBySignal());
    for (const std::uint64_t session : sessions) expectTheTakeWholeAndOnDisk(session);
}

INSTANTIATE_TEST_SUITE_P(Seconds, Frozen, testing::Values(5, 20, 70), [](const testing::TestParamInfo<int>& info) {
    return "For" + std::to_string(info.param) + "Seconds";
});

/// How long the producer stays away, and what the window says meanwhile.
struct Absence {
    int seconds;
    const char* shown;
};

/// A restart of the producer's program, and well past the time after which the window says that nobody answers. The
/// lost session is as long as the absence, and is resent at the pace of the live take: a longer absence would outlast
/// a test's time.
class ProducerGone : public DesktopEnds, public testing::WithParamInterface<Absence> {};

// The producer's program ends without a goodbye, killed or crashed, and starts again on the same address a while
// later, with nothing of the session that it lost. Meanwhile the window says that it is connecting. The program finds
// the producer again by itself, and offers it what the blackbox holds of the lost session: both sessions end whole at
// the producer and equal to the disk.
TEST_P(ProducerGone, IsFoundAgainAndGivenTheTakeThatItLost) {
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    startTaking();
    if (HasFatalFailure()) return;
    const std::uint64_t lost = session;
    const std::uint16_t port = portOf(producer->address());
    producer.reset();
    std::this_thread::sleep_for(std::chrono::seconds(GetParam().seconds));
    EXPECT_TRUE(app->waitFor(Wanted::containing(GetParam().shown)));
    app->saveScreenshot("producer-gone-for-" + std::to_string(GetParam().seconds) + "-seconds");

    producer.emplace(standin::ProducerOptions{.link = {.listenPort = port}, .name = "Mira"});
    ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 2 * kRate; })) << os::readFile(log).value_or("");
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing(GetParam().shown)));
    const std::uint64_t found = producer->performer().session;
    EXPECT_NE(found, lost);
    // The lost session is offered and resent.
    expectTheTakeWholeAndOnDisk(lost, std::chrono::seconds(GetParam().seconds + 60));
    ASSERT_TRUE(quitBySignal());
    expectTheTakeWholeAndOnDisk(lost);
    expectTheTakeWholeAndOnDisk(found);
}

INSTANTIATE_TEST_SUITE_P(Seconds, ProducerGone,
                         testing::Values(Absence{10, "Connecting…"}, Absence{30, "No answer from the studio"}),
                         [](const testing::TestParamInfo<Absence>& info) {
                             return "For" + std::to_string(info.param.seconds) + "Seconds";
                         });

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

// The program ends while the disk that holds its settings and state is full, after a take has ended there and after a
// change that it must write: every file that it kept stays whole as it was, nothing half-written is left beside them,
// and the next start reads them.
TEST_F(DesktopEnds, EndingOnAFullDiskLeavesEverySettingAndStateFileWhole) {
    if (!inOwnNamespaces()) return;
    const std::filesystem::path folders[] = {os::folder(os::Folder::config), os::folder(os::Folder::data)};
    for (const auto& folder : folders) {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700"), 0) << folder;
    }
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    producerName = "Mira";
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
    // A take ends on the full disk, kept by the producer, as the window shows.
    ASSERT_TRUE(recordTake(1));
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

// The recordings' disk fills up just as the producer's take ends, as when another program takes the last of it. The
// live take goes on whole to the producer, the window says that the disk is full, and quitting on the full disk leaves
// every file of the blackbox and every setting readable; the next start, with room again, goes on from them.
TEST_F(DesktopEnds, ADiskThatFillsAsATakeEndsLeavesTheLiveTakeWholeAndEveryFileReadable) {
    if (!inOwnNamespaces()) return;
    // Roomy enough for the engine to start recording; shrunk later to what it holds, which fills it without writing.
    const std::filesystem::path disk = os::folder(os::Folder::data);
    std::filesystem::create_directories(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=3g,mode=0700"), 0);
    producer.emplace(standin::ProducerOptions{.name = "Mira"});
    const Command arguments{"--sim-card", "--connect", producer->address(), "--bb-dir", (disk / "takes").string(),
                            "--log",      log.string()};
    display.emplace();
    app.emplace(*display, arguments);
    ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
    ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 2 * kRate; }));
    const std::uint64_t filled = producer->performer().session;
    producer->sendEvent(standin::numberEvent("rec_on", 1));
    ASSERT_TRUE(app->waitFor("Recording · take 1"));

    struct statvfs volume{};
    ASSERT_EQ(::statvfs(disk.c_str(), &volume), 0);
    const std::uint64_t usedKiB = (volume.f_blocks - volume.f_bfree) * volume.f_frsize / 1024;
    const std::string full = "size=" + std::to_string(usedKiB + 8) + "k";
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, full.c_str()), 0);
    producer->sendEvent(standin::numberEvent("rec_off", 1));
    producer->sendEvent(standin::listEvent("saved", {1, 1}));
    EXPECT_TRUE(app->waitFor("Mira has take 1"));
    EXPECT_TRUE(app->waitFor(Wanted::containing("Disk full")));
    const std::uint64_t before = producer->take().end();
    EXPECT_TRUE(takeGoesOn(filled, before + 2 * kRate, 0)) << "the live take goes on";
    app->saveScreenshot("disk-full-as-a-take-ends");
    ASSERT_TRUE(quitBySignal());
    EXPECT_TRUE(waitUntil([&] { return producer->take(filled).isWhole(); }));

    for (const auto& folder : {disk, os::folder(os::Folder::config)}) {
        for (const auto& [file, content] : keptIn(folder)) {
            if (file.extension() == ".json") EXPECT_TRUE(nlohmann::json::accept(content)) << file;
            if (file.extension() == ".caf")
                EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file).replace_extension(".json"))) << file;
        }
    }
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=3g"), 0);
    app.emplace(*display, arguments);
    ASSERT_TRUE(
        waitUntil([&] { return producer->performer().session != filled && producer->take().frames() >= 2 * kRate; }));
    ASSERT_TRUE(quitBySignal());
}

} // namespace
} // namespace zv::test
