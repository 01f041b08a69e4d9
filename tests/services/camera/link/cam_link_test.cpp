#include "services/camera/link/cam_link_host.h"
#include "standins/phone/phone.h"
#include "standins/rooms/hub_routes.h"
#include "standins/service/service.h"
#include "standins/talk_peer/talk_peer.h"
#include "support/basics/build_paths.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using standin::Phone;
using test::await;
using test::spinUntil;

// A shape tells the sources apart, since it survives scaling. What is sent is cropped to one of the last two.
constexpr double kOwnShape = 2;
constexpr double kWideShape = 16.0 / 9;
constexpr double kUprightShape = 9.0 / 16;

bool comesToShow(const ZVVBusPtr& bus, double shape) {
    return spinUntil([&] {
        const ZVVFramePtr frame = bus->lastFrame();
        return frame && std::abs(static_cast<double>(frame->width) / frame->height - shape) < 0.05;
    });
}

struct CamLink : testing::Test {
    void makeHost(std::shared_ptr<ZVVLocalVideo> video = std::make_shared<ZVVLocalVideo>()) {
        local = std::move(video);
        local->startSynthetic(512, 256, 15);
        link.emplace(std::make_unique<CamHost>(CamPairBook(std::make_shared<CamMemoryStore>()),
                                               CamHost::Config{.name = "Desk", .person = "me", .advertise = false},
                                               systemClock(), log),
                     local, CamLinkConfig{.loopback = true}, log);
    }
    CamCode offer(const QString& address = "127.0.0.1") { return await(link->host().makeOffer({address})); }

    QStringList lines;
    LogLine log = [this](const QString& line) { lines << line; };
    std::shared_ptr<ZVVLocalVideo> local;
    std::optional<CamLinkHost> link;
};

TEST_F(CamLink, APhonesPictureReachesTheProducerUntilAnotherTakesOverAndLeaves) {
    if (!test::inOwnNamespaces(standin::Service::hosts())) return;
    const test::NetworkNamespace phonesNetwork;
    test::joinByVeth({"eth0", "10.7.0.1/24"}, phonesNetwork, {"wlan0", "10.7.0.2/24"});

    standin::Service service;
    const auto room = service.add<standin::HubRoutes>().addRoom(standin::Service::kHub);
    standin::TalkPeer producer({.hub = standin::Service::kHub});
    standin::TalkPeer performer({.role = ZVTalkRole::artist, .hub = standin::Service::kHub});
    ASSERT_TRUE(producer.talk.resumeRoomWithKey(room.producerKey) && performer.talk.resumeRoomWithKey(room.artistKey));
    const ZVVBusPtr atProducer = producer.video.remoteBus();
    makeHost(performer.camera);
    await(link->start());
    ASSERT_TRUE(comesToShow(atProducer, kWideShape));

    // The program reads no service profile, so its pairing links begin with the default host.
    const QString prefix = CamCode::prefix();
    QString pairingLink = offer("10.7.0.1").encode();
    pairingLink.replace(0, prefix.size(),
                        QString(prefix).replace(standin::Service::kDomain, ServiceProfile().pairingHost));
    std::optional<test::ChildProcess> first;
    phonesNetwork.run([&] { first.emplace(test::Command{test::programPath("zv-phone"), pairingLink.toStdString()}); });
    ASSERT_TRUE(comesToShow(atProducer, kUprightShape)) << first->errors() << lines.join('\n').toStdString();

    Phone second({});
    await(second.camera.pair(offer()));
    EXPECT_TRUE(comesToShow(local->bus(), kWideShape));
    EXPECT_TRUE(comesToShow(atProducer, kWideShape));
    EXPECT_TRUE(first->waitForOutput("standby"));
    EXPECT_EQ(link->cameras().size(), 2U);

    second.camera.disconnect();
    EXPECT_TRUE(comesToShow(local->bus(), kOwnShape));
    EXPECT_EQ(lines.filter("source: ").last(), "source: Mac camera");
    link->stop();
    EXPECT_EQ(first->wait(), 0);
}

TEST_F(CamLink, APhoneIsTheSourceAgainInTheNextSession) {
    if (!test::inOwnNamespaces()) return;
    makeHost();
    link->openSession();
    ASSERT_TRUE(spinUntil([&] { return lines.contains("cam link: no paired cameras — listener off"); }));
    const auto port = await(link->start());
    EXPECT_EQ(await(link->start()), 0);

    Phone phone({});
    await(phone.camera.pair(offer()));
    ASSERT_TRUE(comesToShow(local->bus(), kWideShape));
    link->stop();
    EXPECT_TRUE(comesToShow(local->bus(), kOwnShape));
    ASSERT_TRUE(spinUntil([&] { return !phone.camera.isConnected() && !phone.picture->running(); }));

    ASSERT_EQ(port, CamNet::preferredPort);
    link->openSession();
    await(phone.camera.enterForeground());
    EXPECT_TRUE(comesToShow(local->bus(), kWideShape));
}

TEST_F(CamLink, APhoneCapturesOnlyWhileItIsActiveAndInFront) {
    if (!test::inOwnNamespaces()) return;
    makeHost();
    await(link->start());
    Phone phone({});
    Phone other({});
    EXPECT_THROW(await(phone.camera.requestActive()), CamError);
    await(phone.camera.pair(offer()));
    ASSERT_TRUE(spinUntil([&] { return phone.picture->running(); }));
    const QString id = link->activeCamera().value();
    await(other.camera.pair(offer()));
    EXPECT_TRUE(spinUntil([&] { return !phone.picture->running(); }));

    phone.camera.enterBackground();
    await(phone.camera.requestActive());
    ASSERT_TRUE(spinUntil([&] { return phone.camera.currentRole() == CamRole::active; }));
    EXPECT_FALSE(phone.picture->running());
    await(phone.camera.enterForeground());
    EXPECT_TRUE(phone.picture->running());

    await(link->host().forget(id));
    EXPECT_TRUE(spinUntil([&] { return !phone.camera.link() && !link->bus(id) && !link->activeCamera(); }));
    EXPECT_TRUE(await(phone.client->book().all()).empty());
}

} // namespace
} // namespace zv
