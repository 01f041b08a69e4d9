#include "services/room/path_watch.h"

#include "services/room/room_guest.h"
#include "support/desktop/fake_desktop.h"
#include "support/qt/manual_clock.h"
#include "support/rooms/scripted_transport.h"
#include "support/system/namespaces.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

TEST(RoomPathWatch, ReportsTheNetworksReturnButNotANetworkThatWasThere) {
    if (!inOwnNamespaces()) return;
    const NetworkNamespace router;
    joinByVeth({"eth0", "10.7.0.2/24"}, router, {"lan", "10.7.0.1/24"});
    const auto defaultRoute = [](const char* verb) { mustRun({"ip", "route", verb, "default", "via", "10.7.0.1"}); };
    defaultRoute("add");

    int returns = 0;
    const ZVRoomPathWatch watch([&] { ++returns; });
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(returns, 0);

    // The watch looks from a thread of its own, and may miss an outage that is over too soon.
    EXPECT_TRUE(waitUntil([&] {
        defaultRoute("del");
        spinFor(std::chrono::milliseconds(200));
        defaultRoute("add");
        return spinUntil([&] { return returns > 0; }, std::chrono::seconds(1));
    }));
}

TEST(RoomPathWatch, AWakeMakesADroppedGuestTryAtOnce) {
    if (!inOwnNamespaces()) return;
    const PrivateBus bus;
    FakeDesktop desktop(bus);
    ManualClock clock;
    const auto transport = std::make_shared<ScriptedTransport>();
    ZVRoomGuest guest(transport, std::make_shared<ZVMemorySecureStore>(), clock, {});
    TaskScope tasks;
    tasks.start(guest.join({"hub.test", "token-123"}, "Anna"));
    transport->accept(R"({"type":"welcome","room":"r1","participant":"me","secret":"mine"})")->fail();

    desktop.sleepAndWake();
    EXPECT_TRUE(spinUntil([&] { return transport->attempts.size() == 2; }));
}

} // namespace
} // namespace zv
