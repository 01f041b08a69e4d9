// Calls over real WebRTC, signalled through the stand-in hub.

#include "standins/rooms/hub_routes.h"
#include "standins/service/service.h"
#include "standins/talk_peer/coturn.h"
#include "standins/talk_peer/talk_peer.h"
#include "support/basics/build_paths.h"
#include "support/system/process_usage.h"
#include "support/video/pictures.h"
#include "support/views/view_host.h"
#include "ui/kit/video/video_views.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using standin::Coturn;
using standin::HubRoutes;
using standin::Service;
using standin::TalkPeer;
using test::spinUntil;

const QByteArray kRoomSecret(32, 's');

struct Call {
    explicit Call(bool relayOnly = false)
        : producer({.signaling = producerHub,
                    .hub = Service::kHub,
                    .roomSecret = kRoomSecret,
                    .relayOnly = relayOnly,
                    .toneHertz = 1000}),
          artist({.role = ZVTalkRole::artist, .roomSecret = kRoomSecret, .relayOnly = relayOnly, .toneHertz = 2500}) {}

    ~Call() {
        if (testing::Test::HasFailure()) std::cerr << (producer.log + artist.log).join('\n').toStdString() << '\n';
    }

    void begin() {
        invite = test::await(producer.talk.createRoomWithToken(HubRoutes::kToken));
        producer.talk.start();
        EXPECT_FALSE(artist.talk.joinWithURL(invite.joinURL));
    }

    [[nodiscard]] bool connects() {
        begin();
        return spinUntil([&] { return producer.isConnected() && artist.isConnected(); });
    }

    /// With new tones each time, so that nothing heard earlier counts.
    [[nodiscard]] bool tonesCross() {
        pitch += 200;
        producer.voice.setTone(pitch, 0.3F);
        artist.voice.setTone(pitch + 1500, 0.3F);
        return spinUntil([&] { return artist.hears(pitch); }) &&
               spinUntil([&] { return producer.hears(pitch + 1500); });
    }

    void expectTalkAcrossRestart(ZVTalkRoute route, const QString& protocol) {
        ASSERT_TRUE(connects());
        ASSERT_TRUE(tonesCross());
        for (TalkPeer* side : {&producer, &artist}) {
            ASSERT_TRUE(spinUntil([&] { return side->talk.stats().audioCodec == "audio/opus"; }));
            EXPECT_EQ(side->talk.stats().route, route);
            EXPECT_EQ(side->talk.stats().relayProtocol, protocol);
        }
        const qsizetype answers = producer.logged("transport-cc");
        artist.talk.restartIce();
        ASSERT_TRUE(spinUntil([&] { return producer.logged("transport-cc") > answers; }));
        EXPECT_GE(producer.logged("offer отправлен (ICE restart)"), 1);
        EXPECT_TRUE(tonesCross());
        EXPECT_EQ(artist.logged("соединение: создано"), 1);
    }

    Service service;
    HubRoutes& hub = service.add<HubRoutes>();
    std::shared_ptr<ZVHubSignaling> producerHub = std::make_shared<ZVHubSignaling>();
    TalkPeer producer;
    TalkPeer artist;
    ZVTalkInvite invite;
    double pitch = 600;
};

TEST(TalkCall, TonesCrossDirectlyAsOpusAndSurviveAnIceRestart) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Call call;
    call.expectTalkAcrossRestart(ZVTalkRoute::direct, "");

    call.artist.talk.sendApp({{"want", "engine"}});
    ASSERT_TRUE(spinUntil([&] { return !call.producer.appMessages.empty(); }));
    EXPECT_EQ(call.producer.appMessages.front(), Json({{"want", "engine"}}));
    for (const Json& seen : call.hub.received()) {
        EXPECT_THAT(seen.dump(), Not(AnyOf(testing::HasSubstr("fingerprint"), testing::HasSubstr("engine"))));
    }

    call.artist.talk.stop();
    EXPECT_TRUE(spinUntil([&] { return call.producer.logged("состояние: нет связи") > 0; }));
    EXPECT_TRUE(test::await(call.producer.talk.closeRoom(call.invite.room, HubRoutes::kToken, 30)).ok);
    EXPECT_EQ(call.hub.roomCount(), 0U);
}

TEST(TalkCall, TonesCrossThroughTurnAloneAndSurviveAnIceRestart) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    const Coturn coturn;
    using enum Coturn::Transport;
    for (const auto& [transport, name] : {std::pair(udp, "udp"), {tcp, "tcp"}, {tls, "tls"}}) {
        SCOPED_TRACE(name);
        Call call(true);
        call.hub.setTurnServer(coturn.over(transport));
        call.expectTalkAcrossRestart(ZVTalkRoute::relay, name);
    }
}

TEST(TalkCall, UsesNoTurnServerWhoseCertificateIsAStrangers) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    const test::TestCa stranger;
    const Coturn coturn(stranger);
    Call call(true);
    call.hub.setTurnServer(coturn.over(Coturn::Transport::tls));
    call.begin();
    ASSERT_TRUE(
        spinUntil([&] { return coturn.log().find("TLS/TCP socket buffer operation error") != std::string::npos; }));
    EXPECT_THAT(coturn.log(), Not(testing::HasSubstr("ALLOCATE")));
}

TEST(TalkCall, GoesOnWithRenewedTurnCredentials) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    const Coturn coturn;
    Call call(true);
    call.hub.setTurnServer(coturn.over(Coturn::Transport::tcp));
    ASSERT_TRUE(call.connects());

    // The new credentials come with a better transport, which shows when the call has moved to them.
    const auto answers = call.producer.logged("transport-cc");
    call.hub.setTurnServer(coturn.over(Coturn::Transport::udp));
    call.producerHub->requestIceServers();
    ASSERT_TRUE(spinUntil([&] { return call.producer.logged("transport-cc") > answers; }));
    EXPECT_EQ(call.artist.talk.stats().turnRefreshes, 1U);
    EXPECT_TRUE(spinUntil([&] { return call.artist.talk.stats().relayProtocol == "udp"; }));
    EXPECT_TRUE(call.tonesCross());
}

TEST(VideoCall, ThePatternArrivesAsH264AndItsTimeCodeReadsFromAScreenshot) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Call call;
    auto* view = new ZVVideoView({.bus = call.artist.video.remoteBus()});
    test::ViewHost host(view, QSize(640, 360));
    call.artist.showPicture();
    call.producer.showPicture();
    ASSERT_TRUE(call.connects());

    // The producer's camera may trade resolution for frame rate on a busy machine; the artist's never does.
    for (const ZVVBusPtr& bus : {call.artist.video.remoteBus(), call.producer.video.remoteBus()}) {
        view->setBus(bus);
        ASSERT_TRUE(spinUntil([&, drawn = view->framesDrawn()] { return view->framesDrawn() > drawn + 5; }));
        const auto age = test::timeCodeAge(view->grab().toImage());
        ASSERT_TRUE(age);
        EXPECT_LT(*age, test::kPatience.count());
    }
    host.picture().save(test::artifactPath("talk/received-pattern.png").c_str());
    EXPECT_EQ(call.producer.video.stats().recvWidth, 1280);
    EXPECT_EQ(call.producer.video.stats().recvHeight, 720);
    EXPECT_TRUE(spinUntil([&] { return call.artist.video.stats().codec == "H264"; }));
    EXPECT_TRUE(spinUntil([&] { return call.producer.video.stats().lvMs > 0; }));

    call.artist.camera->stop();
    EXPECT_TRUE(spinUntil([&] { return call.producer.video.remoteBus()->state() == ZVVState::off; }));
}

// Each side's pacer, send controller and sockets run on WebRTC's one media thread, with the voice processed (the
// producer's factory) and without (the artist's), and a call both ways goes on carrying the voice and the pictures.
TEST(VideoCall, PacesSendsAndCarriesThePacketsOnOneMediaThreadWhileBothWaysCarryVoiceAndPictures) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Call call;
    call.artist.showPicture();
    call.producer.showPicture();
    ASSERT_TRUE(call.connects());
    ASSERT_TRUE(call.tonesCross());
    for (TalkPeer* side : {&call.producer, &call.artist}) {
        ASSERT_TRUE(spinUntil([&] { return side->video.stats().framesReceived > 30; }));
    }
    const auto threads = test::threadUseOf(::getpid());
    EXPECT_TRUE(threads.contains("zolvane.media"));
    EXPECT_FALSE(threads.contains("zolvane.network"));
    EXPECT_FALSE(threads.contains("TaskQueuePacedS"));
    EXPECT_FALSE(threads.contains("rtp_send_contro"));
}

TEST(VideoCall, ATakeQueueOf60MillisecondsPausesVideoWhichResumesAt350Kbps) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Call call;
    call.artist.showPicture();
    ASSERT_TRUE(call.connects());
    const auto received = [&] { return call.producer.video.stats(); };
    ASSERT_TRUE(spinUntil([&] { return received().recvWidth == 1280; }));
    const auto step = [&](double queueMs) {
        return call.artist.video.yieldStep({.t = zvv_now(), .linked = true, .q_ms = queueMs, .rtt_ms = 20, .late = 0});
    };

    EXPECT_EQ(step(0), 0);
    ASSERT_TRUE(spinUntil([&] { return step(60) == kYieldPaused; }));
    ASSERT_TRUE(spinUntil([&] { return received().remoteState == ZVVState::held; }));
    EXPECT_TRUE(spinUntil([&] { return call.artist.video.stats().sendKbps < 1 && received().recvKbps < 1; }));

    ASSERT_TRUE(spinUntil([&] { return step(0) == 2; }));
    EXPECT_THAT(call.artist.log.filter("ступень низкое (правило), кадры идут").value(0).toStdString(),
                testing::ContainsRegex("потолок 35[0-9] "));
    EXPECT_TRUE(spinUntil([&] { return received().remoteState == ZVVState::live && received().recvWidth == 640; }));
    EXPECT_EQ(received().yieldLevel, 2);
}

TEST(VideoCall, ASharedScreenArrivesAt1080LinesWithItsLayout) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Call call;
    QRectF announced;
    call.artist.video.onRemoteShare = [&](QRectF screen, QRectF) { announced = screen; };
    ASSERT_TRUE(call.connects());

    QImage desktop(1920, 1080, QImage::Format_RGB32);
    desktop.fill(Qt::darkGreen);
    const ZVVFramePtr frame = test::frameOf(desktop);
    call.producer.camera->startScreen({0, 0, 0.75, 1}, {0.75, 0, 0.25, 0.25});
    const Timer sharing =
        systemClock().every(0.1, [&] { call.producer.camera->pushPixelBuffer(frame->pixelBuffer->view()); });
    EXPECT_TRUE(spinUntil([&] { return call.artist.video.stats().recvHeight == 1080 && !announced.isEmpty(); }));
    EXPECT_EQ(announced, QRectF(0, 0, 0.75, 1));
}

TEST(BrowserCall, CarriesAudioVideoAndTheDataChannel) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Service service;
    const auto invite = service.add<HubRoutes>().addRoom(Service::kHub);
    TalkPeer artist({.role = ZVTalkRole::artist, .toneHertz = 2500});
    artist.showPicture(640, 360, 15);
    ASSERT_FALSE(artist.talk.joinWithURL(invite.joinURL));

    const test::TempFolder profile;
    const std::string socket = QString("wss://%1/ws?t=%2").arg(Service::kHub, invite.producerKey).toStdString();
    const test::ChildProcess browser(
        {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-dev-shm-usage", "--ignore-certificate-errors", "--allow-loopback-in-peer-connection",
         "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
         "--autoplay-policy=no-user-gesture-required", "--enable-logging=stderr",
         "--user-data-dir=" + profile.path().string(),
         "file://" + test::sourcePath("tests/e2e/talk/producer.html").string() + "#" + socket});
    const auto story = [&] { return artist.log.join('\n').toStdString() + '\n' + browser.errors(); };

    ASSERT_TRUE(spinUntil([&] { return artist.hears(1000); }, 2 * test::kPatience)) << story();
    EXPECT_TRUE(spinUntil([&] { return artist.video.stats().framesReceived > 10; })) << story();
    EXPECT_TRUE(spinUntil([&] { return artist.logged("собеседник: камера вкл") > 0; })) << story();
    const auto browserHasEverything = [&] {
        if (artist.appMessages.empty()) return false;
        const Json& report = artist.appMessages.back();
        return report.value("framesDecoded", 0) > 10 && report.value("audioLevel", 0.0) > 0.1 &&
               report.value("state", "") == R"({"cam":1,"y":0})";
    };
    ASSERT_TRUE(spinUntil(browserHasEverything)) << story() << Json(artist.appMessages);
    EXPECT_EQ(artist.appMessages.back()["audio"], "audio/opus");
    EXPECT_EQ(artist.appMessages.back()["video"], "video/H264");
}

} // namespace
} // namespace zv
