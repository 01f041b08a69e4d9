// The link over a scripted channel and scripted cameras.

#include "base/audio/fake_audio_devices.h"
#include "runtime/resources.h"
#include "session/link/link_wiring.h"
#include "session/link/settings_camera_preview.h"
#include "support/basics/temp_folder.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"
#include "support/video/pictures.h"
#include "ui/kit/chrome/video_frames.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

namespace Event = SessionEvents;
using test::drain;
using testing::Contains;
using testing::ElementsAre;

/// Keeps the bodies of the app messages that are sent through it.
struct ScriptedChannel : ZVSessionSignaling {
    void attach(ZVSessionSignalingDelegate& talk, LogLine) override { delegate = &talk; }
    bool open() override { return true; }
    void sendData(const Json& message) override {
        if (message.contains("body")) sent.push_back(message["body"].dump());
    }
    void requestIceServers() override {}
    void bye() override {}
    void close() override { closed = true; }
    void reset() override {}
    void invalidate() override {}

    ZVSessionSignalingDelegate* delegate = nullptr;
    std::vector<std::string> sent;
    bool closed = false;
};

/// Two cameras, whose starts the test answers.
struct SlowCameras : CameraSystem {
    struct Capture : CameraCapture {
        std::shared_ptr<QString> device;
    };

    bool accessGranted() override { return true; }
    std::vector<CaptureDevice> devices() override { return {{"front", "Front"}, {"side", "Side"}}; }
    std::vector<CaptureFormat> formats(const CaptureDevice&) override { return {{1280, 720, 30}}; }
    std::unique_ptr<CameraCapture> start(const CaptureDevice& device, const CaptureFormat&, int,
                                         Events events) override {
        auto capture = std::make_unique<Capture>();
        open = capture->device = std::make_shared<QString>(device.uniqueID);
        starting.push_back(events);
        return capture;
    }

    void answerAll(const std::optional<ZVVideoError>& error = {}) {
        for (const Events& events : std::exchange(starting, {})) events.started(error);
        drain();
    }
    [[nodiscard]] QString inUse() const { return open.expired() ? QString() : *open.lock(); }

    std::weak_ptr<QString> open;
    std::vector<Events> starting;
};

struct Link : testing::Test {
    void join(std::shared_ptr<EngineBackend> engine = nullptr) {
        link = std::make_shared<LinkBackend>(LinkBackendOptions{.base = base,
                                                                .signaling = channel,
                                                                .engine = std::move(engine),
                                                                .log = [this](const QString& line) { lines << line; },
                                                                .cameras = &cameras,
                                                                .clock = &clock});
        link->myName = [this] { return name; };
        link->onKeyProblem = [this] { ++keyProblems; };
        link->attach([this](const SessionEvent& event) {
            if (!std::holds_alternative<Event::NetServices>(event)) events.push_back(event);
        });
        link->send(PerformerCommands::Join{});
        channel->delegate->signalingConnected(true, {});
        drain();
    }
    void hear(const char* message) { link->app(Json::parse(message)); }
    [[nodiscard]] auto timesSent(const char* body) const { return std::ranges::count(channel->sent, body); }
    [[nodiscard]] auto noteAnswer() {
        return [this](bool live) { answers.push_back(live); };
    }

    const test::TempFolder folder;
    const EngineConfig base{.simCard = true, .blackBoxDir = fromPath(folder.path())};
    test::ManualClock clock;
    UserDefaults defaults;
    SlowCameras cameras;
    const std::shared_ptr<ScriptedChannel> channel = std::make_shared<ScriptedChannel>();
    QString name;
    QStringList lines;
    std::vector<SessionEvent> events;
    std::vector<bool> answers;
    int keyProblems = 0;
    std::shared_ptr<LinkBackend> link;
};

constexpr const char* kWantEngine = R"({"want":"engine"})";
constexpr const char* kDirectInvite = R"({"engine":{"connect":"127.0.0.1:1"},"you":"Guest"})";

TEST(PrimaryHub, IsTheGivenServerOrTheInvitesOwn) {
    const QString invite = "zolvane://join?invite=abcdefgh&server=a.test:8443";
    EXPECT_EQ(LinkBackend::primaryHub(invite, {}), "https://a.test:8443");
    EXPECT_EQ(LinkBackend::primaryHub(invite, "http://127.0.0.1:80"), "http://127.0.0.1:80");
    EXPECT_EQ(LinkBackend::primaryHub(invite, "http://b.test"), std::nullopt);
    EXPECT_EQ(LinkBackend::primaryHub("zolvane://join?invite=abcdefgh", {}), std::nullopt);
}

TEST_F(Link, NamesTheHubThatItJoinsInTheLog) {
    const QString invite = "zolvane://join?invite=abcdefgh&server=named.zolvane.invalid:9";
    for (const auto& [server, hub] : {std::pair<std::optional<QString>, QString>{{}, "named.zolvane.invalid"},
                                      {"https://chosen.zolvane.invalid:9", "chosen.zolvane.invalid"}}) {
        lines.clear();
        link = std::make_shared<LinkBackend>(LinkBackendOptions{.joinURL = invite,
                                                                .base = base,
                                                                .server = server,
                                                                .log = [this](const QString& line) { lines << line; },
                                                                .cameras = &cameras,
                                                                .clock = &clock});
        link->send(PerformerCommands::Join{});
        EXPECT_THAT(lines, Contains("вход по приглашению (сервер " + hub + ")"));
        link->send(PerformerCommands::Leave{});
    }
}

TEST_F(Link, TurnsTheProducersMessagesIntoEvents) {
    join();
    const std::pair<const char*, std::vector<SessionEvent>> cases[] = {
        {R"({"who":{"name":" An\u0007na "},"engine":{"connect":"h:1"}})", {Event::TalkName{"Anna"}}},
        {R"({"who":{"name":" \n"}})", {}},
        {R"({"who":"Anna","loss":4})", {Event::PeerLoss{4}}},
        {R"({"loss":-1})", {Event::PeerLoss{}}},
        {R"({"grade":1})", {Event::PeerGrade{ZVLinkGrade::fair}}},
        {R"({"grade":1e300})", {Event::PeerGrade{}}},
        {R"({"reserve":{"hub":"https://a.test","key":"k"}})", {}},
    };
    for (const auto& [message, expected] : cases) {
        events.clear();
        hear(message);
        EXPECT_EQ(events, expected) << message;
    }
    EXPECT_FALSE(link->invite());
}

TEST_F(Link, SendsNameLossAndGradeOnlyWhenTheyAreNews) {
    name = "Maria";
    join();
    link->linkVerdict(ZVLinkGrade::good);
    clock.advance(2.01);
    link->linkVerdict(ZVLinkGrade::good);
    link->linkVerdict(ZVLinkGrade::poor);
    name = "Masha";
    clock.advance(1);
    EXPECT_THAT(channel->sent,
                ElementsAre(R"({"who":{"name":"Maria"}})", kWantEngine, R"({"grade":2})", R"({"loss":-1.0})",
                            R"({"grade":0})", R"({"who":{"name":"Masha"}})", kWantEngine));

    events.clear();
    channel->delegate->signalingPeerPresent(false);
    clock.advance(5);
    EXPECT_THAT(events, Contains(SessionEvent(Event::PeerLoss{})).Times(1));
    channel->delegate->signalingPeerPresent(true);
    drain();
    EXPECT_EQ(timesSent(R"({"who":{"name":"Masha"}})"), 2);
}

TEST_F(Link, ProbesTheFirstEightNodesOneRequestAtATime) {
    join();
    link->probeRunner = [](const auto& nodes, const auto&) { return std::vector<Json>(1, nodes.size()); };
    Json nodes = Json::array({{{"name", "BAD"}, {"relay", "r:1"}}});
    for (int node = 1; node < 10; ++node)
        nodes.push_back({{"name", "n"}, {"relay", "127.0.0.1:" + std::to_string(node)}});
    link->app({{"probe", {{"id", 7}, {"nodes", nodes}}}});
    link->app({{"probe", {{"id", 8}, {"nodes", nodes}}}});
    ASSERT_TRUE(test::spinUntil([&] { return link->probesAnswered() > 0; }));
    EXPECT_EQ(channel->sent.back(), R"({"probe_result":{"id":7,"legs":[7],"switch":1}})");

    hear(R"({"engine":{"connect":"127.0.0.1:1","relay_token":"t","via":"ru1"}})");
    EXPECT_EQ(link->nodeLabel(), "ru1>n");
}

TEST_F(Link, AsksAgainAfterTheApplicationsEngineRefusedAKeylessSession) {
    join(std::make_shared<EngineBackend>(base));
    hear(kDirectInvite);
    EXPECT_THAT(lines, Contains("сессия не встроилась в ядро (код 20)"));
    EXPECT_THAT(events, Contains(SessionEvent(Event::Me{"Guest"})));
    EXPECT_EQ(keyProblems, 1);
    clock.advance(3.01);
    EXPECT_EQ(timesSent(kWantEngine), 2);
}

TEST_F(Link, AJoinAgainStartsTheApplicationsEngineThatTheDiskHadNoRoomFor) {
    if (!test::inOwnNamespaces()) return;
    const std::filesystem::path small = folder.path() / "small";
    test::mustRun({"mount", "--mkdir", "-t", "tmpfs", "-o", "size=30m", "tmpfs", small.string()});
    EngineConfig monitoring = base;
    monitoring.blackBoxDir = fromPath(small / "blackbox");
    const auto shared = std::make_shared<EngineBackend>(monitoring);
    shared->start();
    ASSERT_TRUE(test::spinUntil([&] { return !shared->starting(); }));
    ASSERT_TRUE(shared->roomNeededGB());

    // The performer frees up room, then joins.
    test::mustRun({"mount", "-o", "remount,size=3g", small.string()});
    join(shared);
    link->requireSecret = false;
    hear(kDirectInvite);
    EXPECT_TRUE(test::spinUntil([&] { return shared->running(); }));
    EXPECT_EQ(shared->roomNeededGB(), std::nullopt);
    EXPECT_THAT(events, Contains(SessionEvent(Event::NoRoomToRecord{})));
}

TEST_F(Link, NeverRevivesAKeylessEngineAfterADeviceChange) {
    join();
    hear(kDirectInvite);
    link->restartEngine(base);
    link->engine()->start();
    EXPECT_FALSE(link->engine()->running());
    EXPECT_EQ(keyProblems, 2);
}

TEST_F(Link, ItsOwnEngineFollowsThePerformersAudioChoice) {
    PerformerAudio audio(std::make_shared<ZVFakeAudioDevices>(), defaults);
    join();
    link->requireSecret = false;
    AudioWiring::bind(audio, link, {});
    audio.setInGain(3);
    hear(kDirectInvite);
    const auto engine = link->engine();
    EXPECT_EQ(engine->config().inGainDB, 3);
    EXPECT_TRUE(audio.active());

    audio.setTalkGain(-6);
    EXPECT_EQ(engine->config().talkGainDB, -6);
    EXPECT_TRUE(lines.filter("заново").empty());
    audio.apply(audio.resolved());
    EXPECT_EQ(lines.filter("заново").size(), 1);

    link->send(PerformerCommands::Leave{});
    EXPECT_FALSE(audio.active());
    link.reset();
    audio.revive();
    EXPECT_FALSE(engine->running());
}

TEST_F(Link, LeavesTheRoomBeforeTheTalkAndIgnoresWhatFollows) {
    join();
    std::vector<bool> closedAtBye;
    link->roomBye = [&] {
        closedAtBye.push_back(channel->closed);
        return []() -> Task<> { co_return; }();
    };
    link->send(PerformerCommands::Leave{});
    link->send(PerformerCommands::Leave{});
    hear(kDirectInvite);
    EXPECT_THAT(closedAtBye, ElementsAre(false));
    EXPECT_TRUE(channel->closed);
    EXPECT_FALSE(link->engine());
}

TEST_F(Link, APreviewSwitchedOffWhileItStartsLeavesTheCameraOff) {
    join();
    link->setPreviewCamera(true, "side", noteAnswer());
    EXPECT_EQ(cameras.inUse(), "side");
    link->setPreviewCamera(false, {}, noteAnswer());
    cameras.answerAll();
    EXPECT_EQ(cameras.inUse(), "");
    EXPECT_THAT(answers, ElementsAre());
}

TEST_F(Link, ThePreviewNeverTakesTheSessionsCamera) {
    join();
    link->setPreviewCamera(true, {}, noteAnswer());
    link->send(PerformerCommands::Camera{true});
    cameras.answerAll();
    link->setPreviewCamera(true, "side", noteAnswer());
    link->setPreviewCamera(false, {}, noteAnswer());
    EXPECT_THAT(answers, ElementsAre(true, true)) << "the preview that was starting is answered too";
    EXPECT_TRUE(link->local().sending());
    EXPECT_EQ(cameras.inUse(), "front");

    link->setCamera("side");
    EXPECT_EQ(cameras.inUse(), "side");
    cameras.answerAll(ZVVideoError{"busy"});
    EXPECT_THAT(lines, Contains("камера: busy"));
    EXPECT_EQ(events.back(), SessionEvent(Event::Camera{false}));
}

TEST_F(Link, ACameraSwitchedOffWhileItStartsIsNotReportedOn) {
    join();
    link->send(PerformerCommands::Camera{true});
    link->send(PerformerCommands::Camera{false});
    cameras.answerAll();
    EXPECT_EQ(events.back(), SessionEvent(Event::Camera{false}));
}

TEST_F(Link, TheSettingsPreviewAnswersItsNewestRequestAndYieldsToALink) {
    SettingsCameraPreview preview(cameras);
    preview.set(true, nullptr, "front", noteAnswer());
    preview.set(true, nullptr, "side", noteAnswer());
    cameras.answerAll();
    EXPECT_THAT(answers, ElementsAre(true));
    EXPECT_TRUE(preview.ownRunning());

    join();
    preview.set(true, link.get(), "side", noteAnswer());
    cameras.answerAll();
    EXPECT_FALSE(preview.ownRunning());
    EXPECT_TRUE(link->local().running());
    EXPECT_FALSE(link->local().sending());
}

TEST_F(Link, HidesTheOwnPictureOnRequestAndOnceTheLinkIsGone) {
    join();
    const auto isVideo = [](const ViewFactory& make) {
        const std::unique_ptr<QWidget> view(make());
        return dynamic_cast<ZVVideoCorner*>(view.get()) != nullptr;
    };
    const PerformerVideoViews views = link->views();
    EXPECT_TRUE(isVideo(views.me));
    link->showSelf = [] { return false; };
    EXPECT_FALSE(isVideo(views.meFit));
    link.reset();
    EXPECT_FALSE(isVideo(views.me));
    EXPECT_TRUE(isVideo(views.meAlways));
}

TEST(PictureAspect, FollowsRotationAndTheSharedArea) {
    const auto bus = std::make_shared<ZVVFrameBus>();
    const QImage image(128, 72, QImage::Format_RGB32);
    EXPECT_EQ(LinkBackend::aspect(*bus), std::nullopt);
    bus->publish(test::frameOf(image, -90));
    EXPECT_EQ(LinkBackend::aspect(*bus), 0.5625);
    bus->setShareLayout({0, 0, 0.5625, 1}, {});
    EXPECT_EQ(LinkBackend::aspect(*bus), 1);
}

} // namespace
} // namespace zv
