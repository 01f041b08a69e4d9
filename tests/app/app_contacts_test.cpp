#include "app/app_contacts.h"

#include "services/account/account_client.h"
#include "services/account/account_config.h"
#include "support/notifications/notification_server.h"
#include "support/qt/spin.h"
#include "support/system/private_bus.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

struct RecordingPlayer : ZVSoundPlayer {
    std::vector<QString> sounds;
    void play(ZVCallSound sound, bool loop) override { sounds.push_back(rawValue(sound) + (loop ? "*" : "")); }
    void stop() override { sounds.push_back("stop"); }
};

struct Guest : ZVCallRoomGuest {
    Task<> joinCall(ZVRoomInvite, QString) override { co_return; }
};

QString incoming(const QString& callID, const QString& name) {
    return QString(R"({"type":"incoming","call_id":"%1","from":{"id":"u-%2","name":"%2"},"ring_seconds":30})")
        .arg(callID, name);
}

struct Application {
    PrivateBus bus;
    NotificationServer server{bus.address()};
    ZVAccountSession session{
        std::make_shared<ZVAccountClient>(
            ZVApiRoute::fixed(ZVAccountConfig::baseURL()), [] { return ZVDeviceInfo{.id = "desk"}; }, nullptr),
        std::make_shared<ZVMemorySecureStore>(), systemClock(), [](const QString&) {},
        ZVAccountSession::RefreshPolicy{}};
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    bool active = false;
    QStringList lines;
    AppContacts contacts{{
        .session = session,
        .callGuest = std::make_shared<Guest>(),
        .appActive = [this] { return active; },
        .log = [this](const QString& line) { lines << line; },
        .parts = {.accountStore = std::make_shared<ZVMemorySecureStore>(),
                  .contactsStore = std::make_shared<ZVMemorySecureStore>(),
                  .watchPath = false},
        .player = player,
        .bus = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "application"),
    }};

    ~Application() { QDBusConnection::disconnectFromBus("application"); }
};

TEST(AppContacts, ABackgroundCallRingsAndIsNotifiedOnceAndADeclineInTheWindowWithdrawsIt) {
    Application app;
    app.contacts.contacts().handle(incoming("k1", "Mira"));
    EXPECT_EQ(app.player->sounds, (std::vector<QString>{"stop", "ring*"}));
    ASSERT_TRUE(spinUntil([&] { return app.server.posted.size() == 1; }));
    EXPECT_EQ(app.server.posted[0].summary, "Mira");
    EXPECT_EQ(app.server.posted[0].body, "Vantrell Doveda · is calling…");

    // A second call rings behind the first: still one notification, for the banner's call.
    app.contacts.contacts().handle(incoming("k2", "Jonas"));
    drain();
    EXPECT_EQ(app.server.posted.size(), 1u);

    // Declining in the window is no event of the service, yet the notification goes and the next call is told.
    app.contacts.screen().decline("k1");
    ASSERT_TRUE(spinUntil([&] { return app.server.closed == std::vector<uint>{1} && app.server.posted.size() == 2; }));
    EXPECT_EQ(app.server.posted[1].summary, "Jonas");
    EXPECT_EQ(app.player->sounds.back(), "ring*");

    // Accept in the notification reaches the screen, which answers through the service; offline here, it fails.
    app.server.press(2, "accept");
    ASSERT_TRUE(spinUntil([&] { return app.contacts.screen().actionFailed.get(); }));
    EXPECT_TRUE(app.lines.filter("принять — не вышло: contacts: offline").size() == 1)
        << app.lines.join('\n').toStdString();
}

TEST(AppContacts, NothingIsPostedWhileTheWindowIsInFront) {
    Application app;
    app.active = true;
    app.contacts.contacts().handle(incoming("k1", "Mira"));
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(app.server.posted.empty());
    EXPECT_EQ(app.player->sounds.back(), "ring*");
}

} // namespace
} // namespace zv
