#include "engine/device/audio_device.h"
#include "engine/session/core/performer_status.h"
#include "os/files.h"
#include "runtime/encoding.h"
#include "runtime/net/service_profile.h"
#include "runtime/resources.h"
#include "session/backend/engine_backend.h"
#include "session/backend/node_probe.h"
#include "standins/producer/frames.h"
#include "standins/producer/producer.h"
#include "standins/relay/relay.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"
#include "support/system/private_pipewire.h"
#include "support/tls/test_ca.h"

#include <QScopeGuard>
#include <future>
#include <gmock/gmock.h>

namespace zv {
namespace {

using test::spinUntil;
using testing::ElementsAre;
namespace Event = SessionEvents;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

struct Backend : testing::Test {
    Backend() {
        engine->offMain = true;
        engine->onCore = [this](bool up) { cores.push_back(up); };
        engine->onStartFailed = [this] { ++failures; };
        engine->attach([this](const SessionEvent& event) {
            events.push_back(event);
            if (const auto hook = onEvent) hook(event);
        });
    }

    [[nodiscard]] bool comesUp() {
        return spinUntil([this] { return engine->running(); });
    }
    [[nodiscard]] bool reports(const SessionEvent& expected) {
        return spinUntil([&] { return std::ranges::find(events, expected) != events.end(); });
    }
    [[nodiscard]] bool runsAt(int rate) {
        return spinUntil([&] { return engine->audioNow() && engine->audioNow()->sampleRate == rate; });
    }
    static EngineBackend::Session sessionWith(const standin::Producer& producer) {
        return {fromUtf8(producer.address())};
    }

    static std::unique_ptr<standin::Relay> startRelay(const std::string& name) {
        ServiceProfile::install({.caFile = fromPath(test::TestCa::shared().file())});
        const auto certificate = test::TestCa::shared().issue({"127.0.0.1"});
        return std::make_unique<standin::Relay>(standin::Relay::Options{
            .certificatePem = certificate.certificatePem, .keyPem = certificate.keyPem, .name = name});
    }
    static QString addressOf(const standin::Relay& relay) { return "127.0.0.1:" + QString::number(relay.port()); }

    const test::TempFolder folder;
    std::vector<SessionEvent> events;
    std::function<void(const SessionEvent&)> onEvent;
    std::vector<bool> cores;
    int failures = 0;
    std::shared_ptr<EngineBackend> engine =
        std::make_shared<EngineBackend>(EngineConfig{.simCard = true, .blackBoxDir = fromPath(folder.path())});
};

TEST_F(Backend, ASealedSessionComesAndGoesWhileTheCardKeepsRunning) {
    const SealKey key{1, 2, 3};
    standin::Producer producer({.link = {.roomKey = key}});
    engine->start();
    EXPECT_TRUE(engine->starting());
    ASSERT_TRUE(comesUp());
    EXPECT_EQ(engine->pollInterval(), EngineBackend::idlePoll);

    EngineBackend::Session session = sessionWith(producer);
    session.requireSecret = true;
    session.roomSecret = toByteArray(key).chopped(1);
    EXPECT_FALSE(engine->attachSession(session));
    EXPECT_EQ(engine->startCode(), EngineBackend::noSecretCode);
    session.roomSecret = toByteArray(key);
    ASSERT_TRUE(engine->attachSession(session));
    EXPECT_FALSE(engine->attachSession(session));
    ASSERT_TRUE(reports(Event::Linked{true}));
    EXPECT_TRUE(reports(Event::Seal{SealState::secured(producer.linkStatus().checkCode)}));
    EXPECT_EQ(engine->pollInterval(), 1.0 / 30);

    engine->detachSession();
    const std::uint64_t cycles = engine->rawSnapshot()->io_cycles;
    EXPECT_TRUE(
        spinUntil([&] { return !producer.linkStatus().linked && engine->rawSnapshot()->io_cycles > cycles + 20; }));
    EXPECT_TRUE(spinUntil([&] { return engine->meters()->mic.valid && !engine->meters()->mic.stale; }));
    EXPECT_THAT(cores, ElementsAre(true));
}

TEST_F(Backend, TheCardFollowsTheProducersRateWithItsMixAndGetsItsOwnBack) {
    standin::Producer producer({.rate = 44100});
    engine->start();
    ASSERT_TRUE(comesUp());
    engine->send(PerformerCommands::SetParam{"music", ParamValue::level(0.25)});
    ASSERT_TRUE(engine->attachSession(sessionWith(producer)));
    ASSERT_TRUE(reports(Event::CardRate{CardRate::switching(44100)}));
    ASSERT_TRUE(runsAt(44100));
    ASSERT_TRUE(reports(Event::ProducerJoined{}));
    EXPECT_TRUE(engine->param("music") == ParamValue::level(0.25));

    engine->detachSession();
    EXPECT_TRUE(runsAt(48000));
    EXPECT_THAT(cores, ElementsAre(true, false, true, false, true));
}

TEST_F(Backend, LeavingDuringThatRestartLeavesNoConnection) {
    standin::Producer producer({.rate = 44100});
    auto talkContext = std::make_shared<int>();
    const std::weak_ptr<int> talkInUse = talkContext;
    EngineBackend::Session session = sessionWith(producer);
    session.talk = {[talkContext](auto) { return false; }, [talkContext](auto) {}};
    talkContext.reset();
    engine->onCore = [this](bool up) {
        if (!up) post([this] { engine->detachSession(); });
    };
    engine->start();
    ASSERT_TRUE(engine->attachSession(std::exchange(session, {}))) << "while the first launch is under way";

    ASSERT_TRUE(spinUntil([&] { return !engine->sessionAttached() && engine->running(); }));
    EXPECT_TRUE(runsAt(48000));
    EXPECT_TRUE(spinUntil([&] { return !producer.linkStatus().linked && talkInUse.expired(); }));
    const unsigned links = producer.linkStatus().links;
    test::spinFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(producer.linkStatus().links, links);
}

TEST_F(Backend, WhatChangesDuringALaunchReachesTheEngineThatArrives) {
    const auto first = startRelay("first");
    const auto second = startRelay("second");
    standin::Producer producer({.link = {.relay = addressOf(*second).toStdString(),
                                         .token = kToken,
                                         .caFile = test::TestCa::shared().file()}});
    ASSERT_TRUE(engine->attachSession({.connect = addressOf(*first), .relayToken = kToken}));
    engine->start();
    engine->setInGainDB(-40);
    engine->setInMonitor(false);
    engine->setBlackBoxLimit(BlackBoxLimit::gb10);
    EXPECT_TRUE(engine->switchRelay(addressOf(*second), "second"));

    ASSERT_TRUE(reports(Event::ProducerJoined{}));
    // The snapshot is what the engine's threads last published, which may lag the link.
    EXPECT_TRUE(spinUntil([&] { return engine->rawSnapshot()->in_gain_db == -20; }));
    EXPECT_TRUE(spinUntil([&] { return !engine->rawSnapshot()->in_monitor; }));
    EXPECT_EQ(engine->connStats()->node, "second");
    // The engine shows its blackbox limit only to the producer.
    EXPECT_TRUE(spinUntil([&] {
        const auto extras = producer.performer().statExtras;
        return extras.size() > performer_stat::limitMb && extras[performer_stat::limitMb] == 10'000;
    }));
}

TEST_F(Backend, AStopOrARestartDuringALaunchDecidesWhatBecomesOfIt) {
    engine->start();
    engine->stop(true);
    ASSERT_TRUE(spinUntil([this] { return !engine->starting(); }));
    EXPECT_FALSE(engine->running());

    const EngineConfig good = engine->config();
    engine->restart({.device = "no such card", .blackBoxDir = good.blackBoxDir});
    engine->start();
    ASSERT_TRUE(spinUntil([this] { return failures == 1; }));
    EXPECT_EQ(engine->startCode(), start_code::audioDevice);

    engine->start();
    engine->restart(good);
    ASSERT_TRUE(comesUp());
    EXPECT_EQ(failures, 1);
    EXPECT_THAT(cores, ElementsAre(true));

    engine->restart({.net = "carrier pigeon"});
    EXPECT_EQ(engine->startCode(), start_code::badSettings);
    EXPECT_FALSE(engine->starting());
}

// A launch that ends without an engine is told to the model, which would otherwise go on with the link as it last
// stood; so is one refused before any launch, the engine that runs again, and a stop on purpose, which is no failure.
// A start that a restart superseded is not one either.
TEST_F(Backend, AStartThatFailsIsToldUntilAnEngineRunsOrItIsStopped) {
    const Event::AudioStopped stopped{true};
    const Event::AudioStopped going{false};
    const EngineConfig good = engine->config();
    const EngineConfig missing{.device = "no such card", .blackBoxDir = good.blackBoxDir};

    engine->restart(missing);
    engine->start();
    engine->restart(good);
    ASSERT_TRUE(comesUp());
    EXPECT_FALSE(engine->audioStopped());
    EXPECT_THAT(events, testing::Not(testing::Contains(SessionEvent(stopped)))) << "superseded, not failed";

    engine->restart(missing);
    ASSERT_TRUE(spinUntil([this] { return failures == 1; }));
    EXPECT_TRUE(engine->audioStopped());
    EXPECT_TRUE(reports(stopped));
    std::vector<SessionEvent> later;
    engine->attach([&later](const SessionEvent& event) { later.push_back(event); });
    EXPECT_THAT(later, testing::Contains(SessionEvent(stopped))) << "a model that comes later hears it too";

    engine->restart(good);
    engine->start();
    ASSERT_TRUE(comesUp());
    EXPECT_THAT(later, testing::Contains(SessionEvent(going)));

    engine->restart(missing);
    ASSERT_TRUE(spinUntil([this] { return failures == 2; }));
    later.clear();
    engine->stop(true);
    EXPECT_FALSE(engine->audioStopped());
    EXPECT_THAT(later, ElementsAre(SessionEvent(going)));

    // Nor does a start refused for settings that name no network it knows run an engine, though none is launched.
    later.clear();
    engine->restart({.net = "carrier pigeon", .blackBoxDir = good.blackBoxDir});
    engine->start();
    EXPECT_EQ(engine->startCode(), start_code::badSettings);
    EXPECT_TRUE(engine->audioStopped());
    EXPECT_THAT(later, ElementsAre(SessionEvent(stopped)));
    EXPECT_EQ(failures, 2) << "a refused start is no failed launch";
}

TEST_F(Backend, AStartRefusedForWantOfDiskSpaceIsToldUntilAnEngineRuns) {
    if (!test::inOwnNamespaces()) return;
    const std::filesystem::path small = folder / "small";
    test::mustRun({"mount", "--mkdir", "-t", "tmpfs", "-o", "size=30m", "tmpfs", small.string()});
    const Event::NoRoomToRecord refused{zv_pc_cfg().bb_min_free_gb};

    const EngineConfig good = engine->config();
    engine->restart({.simCard = true, .blackBoxDir = fromPath(small / "blackbox")});
    engine->start();
    ASSERT_TRUE(spinUntil([this] { return failures == 1; }));
    EXPECT_EQ(engine->startCode(), start_code::lowDiskSpace);
    EXPECT_EQ(engine->roomNeededGB(), 2);
    EXPECT_THAT(events, testing::Contains(SessionEvent(refused)));

    // A model that comes later hears it too.
    std::vector<SessionEvent> later;
    engine->attach([&later](const SessionEvent& event) { later.push_back(event); });
    EXPECT_THAT(later, ElementsAre(SessionEvent(refused)));

    engine->restart(good);
    engine->start();
    ASSERT_TRUE(comesUp());
    EXPECT_EQ(engine->roomNeededGB(), std::nullopt);
    EXPECT_THAT(later, testing::Contains(SessionEvent(Event::NoRoomToRecord{})));
}

TEST_F(Backend, AStartRefusedForWantOfDiskSpaceTriesAgainInTheFolderChosenNext) {
    if (!test::inOwnNamespaces()) return;
    const std::filesystem::path small = folder / "small";
    const std::filesystem::path roomy = folder / "roomy";
    test::mustRun({"mount", "--mkdir", "-t", "tmpfs", "-o", "size=30m", "tmpfs", small.string()});
    std::filesystem::create_directory(roomy);
    engine->restart({.simCard = true, .bbPickDir = fromPath(small)});
    engine->start();
    ASSERT_TRUE(spinUntil([this] { return failures == 1; }));
    ASSERT_EQ(engine->roomNeededGB(), 2);

    engine->setRecordingFolders(fromPath(roomy), {});
    ASSERT_TRUE(comesUp());
    EXPECT_EQ(engine->roomNeededGB(), std::nullopt);
    EXPECT_TRUE(reports(Event::NoRoomToRecord{}));
    EXPECT_TRUE(spinUntil([&] { return !std::filesystem::is_empty(roomy); }));

    // One that runs keeps its folder until it starts again.
    engine->setRecordingFolders(fromPath(small), {});
    EXPECT_TRUE(engine->running());
}

TEST_F(Backend, ASinkMayRestartTheEngineOrDropTheBackendInTheMiddleOfAPoll) {
    engine->offMain = false;
    engine->start();
    for (const char* key : {"music", "voice", "click"})
        engine->send(PerformerCommands::SetParam{key, ParamValue::level(0.5)});
    onEvent = [this](const SessionEvent&) {
        onEvent = nullptr;
        engine->restart(engine->config());
    };
    engine->poll();
    EXPECT_THAT(cores, ElementsAre(true, false, true));

    onEvent = [this](const SessionEvent&) { engine.reset(); };
    EXPECT_TRUE(spinUntil([this] { return !engine; }));
}

int timesLogged(const std::filesystem::path& log, std::string_view line) {
    const std::string text = os::readFile(log).value_or("");
    int found = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    return found;
}

// A device that goes while the engine starts is waited for. A quit, a restart on another device or a session that
// is left gives that wait up at once, and the start after it runs.
TEST(EngineLaunch, AQuitARestartOrALeaveGivesUpTheWaitForADeviceThatWentWhileTheEngineStarted) {
    const test::NullDevice stage{.uid = "stage"};
    const test::NullDevice spare{.uid = "spare"};
    test::PrivatePipeWire daemon({stage, spare});
    const test::TempFolder folder;
    const std::filesystem::path log = folder / "engine.log";
    std::atomic<bool> unplugNext{false};
    const auto loseTheDevice = [&] {
        if (!unplugNext.exchange(false)) return;
        daemon.unplug(stage.uid);
        EXPECT_TRUE(test::waitUntil([&] { return !zv_audio_find(stage.uid); })) << "as the engine sees the devices";
    };
    const auto engine = std::make_shared<EngineBackend>(
        EngineConfig{.device = fromUtf8(stage.uid), .blackBoxDir = fromPath(folder.path()), .logPath = fromPath(log)},
        EngineBackendOptions{.beforeCard = loseTheDevice});
    engine->offMain = true;
    int failures = 0;
    engine->onStartFailed = [&] { ++failures; };
    // A wait that went on would outlast the test.
    const auto plugBack = qScopeGuard([&] {
        if (!zv_audio_find(stage.uid)) daemon.plug(stage);
        EXPECT_TRUE(spinUntil([&] { return !engine->starting(); }));
    });
    const auto waits = [&](int times) {
        return spinUntil([&] { return timesLogged(log, "«stage» пропало, пока ядро вставало") == times; });
    };
    const auto gaveUp = [&](int times) {
        return spinUntil([&] { return !engine->starting() && timesLogged(log, "ждать больше не нужно") == times; });
    };
    const auto runsOn = [&](const test::NullDevice& device) {
        return spinUntil([&] {
            const auto now = engine->audioNow();
            return engine->running() && now && now->outUID == fromUtf8(device.uid);
        });
    };

    unplugNext = true;
    engine->start();
    ASSERT_TRUE(waits(1));
    engine->stop(true); // as a quit does
    ASSERT_TRUE(gaveUp(1));
    EXPECT_FALSE(engine->running());
    daemon.plug(stage);
    engine->start();
    EXPECT_TRUE(runsOn(stage));

    engine->stop(true);
    unplugNext = true;
    engine->start();
    ASSERT_TRUE(waits(2));
    EngineConfig elsewhere = engine->config();
    elsewhere.device = fromUtf8(spare.uid);
    engine->restart(elsewhere); // as the performer's audio does when a device goes
    ASSERT_TRUE(gaveUp(2));
    EXPECT_TRUE(runsOn(spare));

    engine->stop(true);
    daemon.plug(stage);
    EngineConfig back = engine->config();
    back.device = fromUtf8(stage.uid);
    engine->restart(back);
    ASSERT_TRUE(engine->attachSession({.connect = "127.0.0.1:1"}));
    unplugNext = true;
    engine->start();
    ASSERT_TRUE(waits(3));
    engine->detachSession();
    ASSERT_TRUE(gaveUp(3));
    // The start without the session finds the device gone at its first look, as a name that was never there.
    EXPECT_TRUE(spinUntil([&] { return failures == 1; }));
    daemon.plug(stage);
    engine->start();
    EXPECT_TRUE(runsOn(stage));
    EXPECT_FALSE(engine->sessionAttached());

    // A start on the calling thread, whose wait nobody could give up, fails instead.
    engine->stop(true);
    engine->offMain = false;
    unplugNext = true;
    std::promise<void> returned;
    const std::future<void> rescue = std::async(std::launch::async, [&, start = returned.get_future()] {
        if (start.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) daemon.plug(stage);
    });
    engine->start();
    returned.set_value();
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(engine->startCode(), start_code::audioDevice);
    EXPECT_EQ(failures, 2);
}

// At the process's end no event loop takes the engine that a launch under way brings up: it is stopped as it comes
// up, whether the end gave the launch up before it ended or after, with its recording closed and its producer told
// goodbye, and it never turns up later.
TEST(EngineLaunch, AnEngineThatComesUpAfterTheEndGaveItsLaunchUpIsStoppedThere) {
    const struct {
        const char* what;
        bool givenUpFirst;
    } cases[] = {{"given up while it starts", true}, {"given up once it has started", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder folder;
        const std::filesystem::path log = folder / "engine.log";
        standin::Producer producer;
        std::promise<void> reached;
        std::promise<void> release;
        const auto hold = [&reached, held = release.get_future().share()] {
            reached.set_value();
            held.wait();
        };
        const auto engine = std::make_shared<EngineBackend>(
            EngineConfig{.simCard = true, .blackBoxDir = fromPath(folder.path()), .logPath = fromPath(log)},
            EngineBackendOptions{.beforeCard = hold});
        engine->offMain = true;
        ASSERT_TRUE(engine->attachSession(Backend::sessionWith(producer)));
        engine->start();
        reached.get_future().wait();
        engine->stop(true); // as the end does first

        // No loop turns from here on, as in a process that ends from inside its loop.
        const std::string stopped = "имитация карты: циклов";
        if (c.givenUpFirst) {
            EXPECT_FALSE(engine->abandonLaunch(std::chrono::milliseconds(0)));
            release.set_value();
            EXPECT_TRUE(test::waitUntil([&] { return timesLogged(log, stopped) == 1; })) << "stopped by the launch";
        } else {
            release.set_value();
            ASSERT_TRUE(test::waitUntil([&] { return timesLogged(log, "IOProc запущен") == 1; }));
            EXPECT_TRUE(engine->abandonLaunch(std::chrono::seconds(10)));
            EXPECT_EQ(timesLogged(log, stopped), 1) << "stopped on return";
        }
        EXPECT_TRUE(test::waitUntil([&] {
            const standin::PerformerView performer = producer.performer();
            return performer.sessionsOpened == performer.byes;
        })) << "no session is left open at the producer";
        EXPECT_EQ(timesLogged(log, "сегмент 1 закрыт"), timesLogged(log, "сегмент 1 →")) << "the recording is closed";

        // Should a loop turn after all, what it hands over is a launch that came to nothing.
        EXPECT_TRUE(spinUntil([&] { return !engine->starting(); }));
        EXPECT_FALSE(engine->running());
        EXPECT_EQ(timesLogged(log, stopped), 1);
    }
}

TEST_F(Backend, TheNodeProbeMeasuresEachRelayInOrder) {
    const auto relay = startRelay("near");
    const auto results = NodeProbe::run({{QString(30, 'n'), addressOf(*relay)}, {"gone", "127.0.0.1:1"}}, {}, 20'000);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(jsonText(results[0], "node"), QString(23, 'n'));
    EXPECT_EQ(jsonText(results[0], "rnode"), "near");
    EXPECT_NE(results[0]["ok"], results[1]["ok"]);
}

TEST_F(Backend, AFloodOfNotebookChangesIsReadOncePerPoll) {
    standin::Producer producer;
    engine->start();
    ASSERT_TRUE(comesUp());
    ASSERT_TRUE(engine->attachSession(sessionWith(producer)));
    ASSERT_TRUE(reports(Event::ProducerJoined{}));

    // Without the event loop nothing polls, so the whole flood waits for one poll: the producer's answer to its
    // last request says that the engine has taken every frame before it.
    events.clear();
    constexpr int kFrames = 20;
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string id = std::to_string(notebook::idOf(100 + frame, notebook::Role::producer));
        producer.sendEvent(standin::bytesEvent("nts", "N " + id + " 1 tab\n"));
    }
    producer.setParam("music", {.kind = zv_pkind::level, .level = 0.5});
    ASSERT_TRUE(test::waitUntil([&] { return producer.performer().params["music"].level == 0.5; }));

    const auto readings = [this] {
        return std::ranges::count_if(
            events, [](const SessionEvent& event) { return std::holds_alternative<Event::Notes>(event); });
    };
    ASSERT_TRUE(spinUntil([&] { return readings() > 0; }));
    EXPECT_EQ(readings(), 1);
    const auto notes = std::ranges::find_if(
        events, [](const SessionEvent& event) { return std::holds_alternative<Event::Notes>(event); });
    EXPECT_EQ(std::get<Event::Notes>(*notes).notebook.tabs.size(), std::size_t{kFrames});
}

} // namespace
} // namespace zv
