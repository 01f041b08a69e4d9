#include "app/app_contacts.h"

#include "base/language/language_store.h"
#include "services/account/account_client.h"
#include "services/account/account_config.h"
#include "services/contacts/contacts_fixture.h"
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

TEST(AppContacts, TheScreenSpeaksTheLanguageOfTheMomentAndTheNotifierKeepsItsOwn) {
    Application app;
    ZVLanguageStore::shared().force(ZVLang::ru);
    EXPECT_EQ(app.contacts.screen().text.get().lang, ZVLang::ru);
    app.contacts.contacts().handle(incoming("k1", "Mira"));
    ASSERT_TRUE(spinUntil([&] { return app.server.posted.size() == 1; }));
    EXPECT_EQ(app.server.posted[0].body, "Vantrell Doveda · звонит…");
    EXPECT_EQ(app.server.posted[0].actions[1], "Decline") << "the actions keep the language they were made in";
    ZVLanguageStore::shared().force(ZVLang::en);
    EXPECT_EQ(app.contacts.screen().text.get().lang, ZVLang::en);
    ZVLanguageStore::shared().force(std::nullopt);
}

TEST(AppContacts, NothingIsPostedWhileTheWindowIsInFront) {
    Application app;
    app.active = true;
    app.contacts.contacts().handle(incoming("k1", "Mira"));
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(app.server.posted.empty());
    EXPECT_EQ(app.player->sounds.back(), "ring*");
}

/// The producer calls the performer, whose window is in the background; the stand-in service carries the call.
class AppContactsCall : public ContactsFixture {
protected:
    void shareLinkSession(AppContacts& app, ZVRoomGuest& guest) {
        const auto host = openRoom();
        host->setAdmitsSealedGuests(true);
        const auto hostCards = producer.contacts->linkCards(std::make_shared<ZVRoomCardRoom>(*host));
        guest.nameSecret = [this] { return secret; };
        const auto guestCards = app.contacts().linkCards(std::make_shared<ZVRoomCardRoom>(guest));
        await(guest.joinLink(inviteLink(*host), "Artist"));
        ASSERT_TRUE(spinUntil(
            [&] { return app.contacts().sealer().canCall(producer.id) && producer.keys->canCall(artist.id); }));
    }
};

TEST_F(AppContactsCall, ABackgroundCallRingsPostsOneNotificationAndItsAcceptJoinsTheRoom) {
    if (!startContacts()) return;
    const PrivateBus bus;
    NotificationServer server(bus.address());
    const auto player = std::make_shared<RecordingPlayer>();
    const auto linkGuest = makeGuest();
    const auto callGuest = makeGuest();
    QStringList lines;
    AppContacts app({
        .session = *artist.account,
        .callGuest = std::make_shared<ZVRoomCallGuest>(*callGuest),
        .appActive = [] { return false; },
        .log = [&lines](const QString& line) { lines << line; },
        .parts = {.accountStore = std::make_shared<ZVMemorySecureStore>(),
                  .contactsStore = artist.keyring,
                  .route = ZVApiRoute::fixed(ZVAccountConfig::baseURL(), HttpSession()),
                  .clock = &clock,
                  .allowedHosts = QStringList{Service::kHub},
                  .watchPath = false},
        .player = player,
        .bus = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "performer"),
    });
    launch(producer);
    ASSERT_TRUE(spinUntil([&] { return app.contacts().connection() == ZVPresenceConnection::online(); }))
        << lines.join('\n').toStdString();
    ASSERT_TRUE(online(producer));
    shareLinkSession(app, *linkGuest);

    const auto callRoom = openRoom();
    callRoom->setAdmitsSealedGuests(true);
    TaskScope calls;
    const Promise<> placed = calls.share(producer.contacts->call(
        artist.id, std::make_shared<ZVRoomCallHost>(*callRoom, QStringList{Service::kHub}, [this] { return secret; })));
    await(placed);

    ASSERT_TRUE(spinUntil([&] { return server.posted.size() == 1; })) << lines.join('\n').toStdString();
    EXPECT_EQ(server.posted[0].summary, "Producer");
    EXPECT_EQ(player->sounds.back(), "ring*");

    server.press(server.posted[0].id, "accept");
    ASSERT_TRUE(spinUntil([&] { return callGuest->phase() == ZVRoomPhase::admitted; }))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(app.contacts().activeCallID());
    EXPECT_FALSE(app.screen().actionFailed.get());
    ASSERT_TRUE(spinUntil([&] { return server.closed.size() == 1; })) << "the answered call's notification goes";
    EXPECT_EQ(server.posted.size(), 1u);
    EXPECT_EQ(player->sounds.back(), "stop");

    // Quitting during the call: the service has the hangup by the time the goodbye returns.
    app.screen().sessionOverBeforeExit("app quit");
    EXPECT_FALSE(app.contacts().activeCallID());
    const auto sent = routes->receivedFrom(artist.id);
    EXPECT_TRUE(std::ranges::any_of(sent, [](const auto& message) { return message.value("type", "") == "hangup"; }));
    QDBusConnection::disconnectFromBus("performer");
}

} // namespace
} // namespace zv
