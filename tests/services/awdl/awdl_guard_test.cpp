#include "services/awdl/awdl_guard.h"

#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <atomic>
#include <deque>

namespace zv {
namespace {

using testing::Contains;

struct ScriptedHelper : ZVAwdlHelper {
    [[nodiscard]] ZVAwdlHelperState state() const override { return current; }
    ZVAwdlHelperState registerDaemon() override { return current = ZVAwdlHelperState::requiresApproval; }
    void unregister() override { calls << "unregister"; }
    void openApproval() override {}
    void send(const QString& op, Done done) override {
        calls << op;
        waiting.push_back(std::move(done));
    }
    void answerAll(const ZVAwdlReply& reply) {
        for (const Done& done : std::exchange(waiting, {})) done(reply);
    }

    ZVAwdlHelperState current = ZVAwdlHelperState::enabled;
    QStringList calls;
    std::deque<Done> waiting;
};

class AwdlGuard : public testing::Test {
protected:
    AwdlGuard() {
        guard.journal = [this](const QString& line) { lines << line; };
    }

    void startSessionOnWifi() {
        guard.setSession(true);
        ASSERT_TRUE(test::spinUntil([&] { return guard.policy().wifi; }));
    }

    const ZVAwdlReply lowered{true, 0, 1};
    test::ManualClock clock;
    UserDefaults store;
    bool interfaceExists = true;
    QStringList lines;
    std::shared_ptr<ScriptedHelper> helper = std::make_shared<ScriptedHelper>();
    ZVAwdlGuard guard{helper, &store, [] { return true; }, clock, [this] { return interfaceExists; }};
};

TEST_F(AwdlGuard, AsksOncePerSessionAndRemembersOnlyTheStandingChoice) {
    startSessionOnWifi();
    EXPECT_TRUE(guard.showSheet());
    guard.answer(ZVAwdlAnswer::notNow);
    EXPECT_FALSE(guard.showSheet());
    EXPECT_TRUE(guard.offerButton());
    EXPECT_EQ(store.text("awdlDuringSessions"), "ask");
    EXPECT_TRUE(helper->calls.isEmpty());

    guard.setSession(false);
    startSessionOnWifi();
    EXPECT_TRUE(guard.showSheet());
    guard.answer(ZVAwdlAnswer::always);
    EXPECT_FALSE(guard.offerButton());
    EXPECT_EQ(ZVAwdlGuard(nullptr, &store, nullptr).choice(), ZVAwdlChoice::always);
}

TEST_F(AwdlGuard, BeatsWhileItHoldsAndMarksOnlyWhatTheDaemonConfirms) {
    guard.setChoice(ZVAwdlChoice::always);
    startSessionOnWifi();
    EXPECT_FALSE(guard.showMark());
    helper->answerAll(lowered);
    EXPECT_TRUE(guard.showMark());

    clock.advance(2);
    helper->answerAll({.err = "таймаут 3 с"});
    EXPECT_FALSE(guard.showMark());
    EXPECT_EQ(lines.back(), "журнал UI: AWDL не опущен (таймаут 3 с)");

    clock.advance(2);
    guard.setCameraNeedsAwdl(true);
    helper->answerAll(lowered); // the beat's reply comes after the release
    clock.advance(4);
    EXPECT_FALSE(guard.active());
    EXPECT_EQ(helper->calls, QStringList({"hold", "beat", "beat", "release"}));
    EXPECT_EQ(lines.back(), "журнал UI: AWDL release — ок");
}

TEST_F(AwdlGuard, WaitsForApprovalAndUnregistersOnNever) {
    helper->current = ZVAwdlHelperState::notRegistered;
    guard.setChoice(ZVAwdlChoice::always);
    startSessionOnWifi();
    clock.advance(2);
    EXPECT_TRUE(guard.needsApproval());

    helper->current = ZVAwdlHelperState::enabled;
    clock.advance(2);
    EXPECT_FALSE(guard.needsApproval());
    EXPECT_THAT(lines, Contains("журнал UI: AWDL помощник разрешён"));

    guard.setChoice(ZVAwdlChoice::never);
    EXPECT_FALSE(guard.showSheet());
    guard.turnOffThisSession();
    EXPECT_EQ(helper->calls, QStringList({"beat", "release", "unregister", "hold"}));
}

TEST_F(AwdlGuard, NeitherAsksNorClaimsSuccessWithoutTheInterface) {
    interfaceExists = false;
    startSessionOnWifi();
    EXPECT_FALSE(guard.showSheet() || guard.offerButton());
    guard.setChoice(ZVAwdlChoice::always);
    EXPECT_TRUE(helper->calls.isEmpty());

    interfaceExists = true;
    guard.turnOffThisSession();
    interfaceExists = false;
    helper->answerAll(lowered);
    EXPECT_FALSE(guard.showMark());
}

TEST(FlagWatch, ReadsOneAtATimeAndReportsOnlyChanges) {
    test::ManualClock clock;
    std::atomic<bool> flag = false;
    std::vector<bool> reported;
    ZVFlagWatch watch(5, [&] { return flag.load(); }, [&](bool value) { reported.push_back(value); }, clock);
    const auto readsReach = [&](int count) { return test::spinUntil([&] { return watch.reads() == count; }); };

    watch.start();
    watch.refresh();
    ASSERT_TRUE(readsReach(1));
    clock.advance(5);
    ASSERT_TRUE(readsReach(2));

    flag = true;
    QEvent activation(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &activation);
    ASSERT_TRUE(readsReach(3));
    EXPECT_EQ(reported, std::vector({false, true}));

    watch.stop();
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

} // namespace
} // namespace zv
