#include "ui/kit/contacts/contacts_live.h"

#include "services/account/service_fixture.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

class ContactsLive : public ServiceFixture {
protected:
    static constexpr const char* kPassword = "correct horse";

    /// False in the process that only waits for the test's verdict.
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        anna = service->accounts.addAccount("anna@example.org", kPassword, "Anna");
        boris = service->accounts.addAccount("boris@example.org", kPassword, "Boris");
        route = ZVApiRoute::fixed(ZVAccountConfig::baseURL());
        session.emplace(std::make_shared<ZVAccountClient>(
                            route, [] { return ZVDeviceInfo{.id = "desk"}; }, nullptr),
                        std::make_shared<ZVMemorySecureStore>(), clock, log, ZVAccountSession::RefreshPolicy{});
        live.emplace(ZVAppKind::artist, *session, log,
                     ZVContactsLive::Parts{.accountStore = std::make_shared<ZVMemorySecureStore>(),
                                           .contactsStore = std::make_shared<ZVMemorySecureStore>(),
                                           .route = route,
                                           .clock = &clock,
                                           .watchPath = false});
        return true;
    }

    [[nodiscard]] bool running() const {
        return live->contacts().connection().kind != ZVPresenceConnection::Kind::stopped;
    }

    QString anna, boris;
    std::shared_ptr<ZVApiRoute> route;
    std::optional<ZVAccountSession> session;
    std::optional<ZVContactsLive> live;
};

TEST_F(ContactsLive, RunsTheServiceExactlyWhileSomeoneIsSignedInWithTheirID) {
    if (!start()) return;
    live->attach();
    drain();
    EXPECT_FALSE(running());
    EXPECT_FALSE(live->accountID());

    await(session->login("anna@example.org", kPassword));
    ASSERT_TRUE(spinUntil([&] { return running(); }));
    EXPECT_EQ(live->accountID(), anna);

    await(session->logout());
    ASSERT_TRUE(spinUntil([&] { return !running(); }));
    EXPECT_FALSE(live->accountID());

    await(session->login("boris@example.org", kPassword));
    ASSERT_TRUE(spinUntil([&] { return running(); }));
    EXPECT_EQ(live->accountID(), boris) << "the call keys now read the new user";
}

} // namespace
} // namespace zv
