#include "ui/kit/contacts/call_notifier.h"

#include "support/notifications/notification_server.h"
#include "support/qt/spin.h"
#include "support/system/private_bus.h"

#include <QDBusMessage>
#include <QMenu>
#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

ZVIncomingBannerModel bannerFor(QString callID, QString name) {
    return ZVIncomingBannerModel::make({.callID = callID, .fromID = "u-" + name, .fromName = name}, "Vantrell Doveda",
                                       ZVContactsText{ZVLang::en});
}

TEST(CallNotifier, PostsOneNotificationPerBannerCallInTheBackgroundAndAnswersThroughIt) {
    const PrivateBus bus;
    NotificationServer server(bus.address());
    std::vector<QString> answers;
    ZVCallNotifier notifier(
        ZVContactsText{ZVLang::ru}, [&](const QString& id) { answers.push_back("accept " + id); },
        [&](const QString& id) { answers.push_back("decline " + id); },
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "application"));

    notifier.sync(bannerFor("k1", "Mira"), true);
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.posted.empty()) << "nothing is posted while the window is in front";

    notifier.sync(bannerFor("k1", "Mira"), false);
    notifier.sync(bannerFor("k1", "Mira"), false);
    ASSERT_TRUE(spinUntil([&] { return server.posted.size() == 1; }));
    const auto& first = server.posted.front();
    EXPECT_EQ(first.summary, "Mira");
    EXPECT_EQ(first.body, "Vantrell Doveda · is calling…");
    EXPECT_EQ(first.actions, (QStringList{"decline", "Отклонить", "accept", "Принять"}));
    EXPECT_EQ(first.hints.value("category").toString(), "vantrell.call.incoming");
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(server.posted.size(), 1u) << "one notification per call";

    server.press(first.id, "default");
    server.press(first.id, "accept");
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<QString>{"accept k1"}) << "a click on the body answers nothing";

    // Another call becomes the banner's: the old notification goes, the new one comes.
    notifier.sync(bannerFor("k2", "Jonas"), false);
    ASSERT_TRUE(spinUntil([&] { return server.posted.size() == 2 && server.closed == std::vector<uint>{1}; }));
    server.press(server.posted.back().id, "decline");
    ASSERT_TRUE(spinUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.back(), "decline k2");

    notifier.sync(std::nullopt, true);
    ASSERT_TRUE(spinUntil([&] { return server.closed.size() == 2; }));
    EXPECT_TRUE(notifier.shown().empty());
    QDBusConnection::disconnectFromBus("application");
}

TEST(CallNotifier, WithoutANotificationServerTheCallStillCounts) {
    const PrivateBus bus;
    ZVCallNotifier notifier(
        ZVContactsText{}, [](const QString&) {}, [](const QString&) {},
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "lonely"));
    notifier.sync(bannerFor("k1", "Mira"), false);
    EXPECT_EQ(notifier.shown(), std::vector<QString>{"k1"});
    notifier.sync(std::nullopt, false);
    EXPECT_TRUE(notifier.shown().empty());
    QDBusConnection::disconnectFromBus("lonely");
}

TEST(ContactsTrayMenu, ListsRecentsEnabledOnlyWhileOnline) {
    std::vector<QString> called;
    int started = 0;
    ZVDockMenuModel model{
        .recents = {{"a", "Ann & Co", "A", 0, ZVPresenceDot::online}, {"b", "Bo", "B", 1, ZVPresenceDot::busy}},
        .title = "Recents",
        .newSession = "New Session"};
    auto menu = ZVContactsDock::menu(model, [&](const QString& id) { called.push_back(id); }, [&] { ++started; });
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Ann && Co");
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->isSeparator());
    actions[1]->trigger();
    actions[4]->trigger();
    EXPECT_EQ(called, std::vector<QString>{"a"});
    EXPECT_EQ(started, 1);

    model.recents.clear();
    EXPECT_EQ(ZVContactsDock::menu(model, {}, [] {})->actions().size(), 1);
    model.newSession.reset();
    EXPECT_TRUE(ZVContactsDock::menu(model, {}, [] {})->actions().isEmpty());
}

} // namespace
} // namespace zv
