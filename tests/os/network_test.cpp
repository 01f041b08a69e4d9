#include "os/network.h"

#include "os/network_watch.h"
#include "os/wifi.h"
#include "support/basics/journal.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

namespace zv::os {
namespace {

using test::mustRun;
using testing::ElementsAre;

TEST(Network, TellsInterfacesRoutesAndTheGatewaysHardwareAddress) {
    if (!test::inOwnNamespaces()) return;
    const test::NetworkNamespace router;
    test::joinByVeth({"slow0", "10.1.0.2/24"}, router, {"lan1", "10.1.0.1/24"});
    test::joinByVeth({"fast0", "10.2.0.2/24"}, router, {"lan2", "10.2.0.1/24"});
    EXPECT_EQ(interfaceToward("192.0.2.1"), std::nullopt);
    mustRun({"ip", "route", "add", "default", "via", "10.1.0.1", "metric", "600"});
    mustRun({"ip", "route", "add", "default", "via", "10.2.0.1", "metric", "100"});
    mustRun({"ip", "neighbour", "add", "10.2.0.1", "lladdr", "02:0a:0b:0c:0d:ff", "dev", "fast0"});

    const std::vector<DefaultRoute> routes = defaultRoutes();
    ASSERT_EQ(routes.size(), 2U);
    EXPECT_EQ(routes[0].interfaceName, "fast0");
    EXPECT_EQ(gatewayHardwareAddress(routes[0]), "02:0a:0b:0c:0d:ff");
    EXPECT_EQ(gatewayHardwareAddress(routes[1]), std::nullopt);
    EXPECT_EQ(interfaceToward("192.0.2.1"), "fast0");
    EXPECT_EQ(interfaceToward("10.1.0.77"), "slow0");
    EXPECT_EQ(interfaceToward("localhost"), std::nullopt);

    EXPECT_EQ(networkInterfaces().at(0).kind, InterfaceKind::loopback);
    const NetworkPath path = currentNetworkPath();
    EXPECT_THAT(path.gateways, ElementsAre("10.2.0.1", "10.1.0.1"));
    EXPECT_EQ(path.interfaces.at(0).kind, InterfaceKind::wired);
    EXPECT_THAT(path.interfaces.at(0).addresses, testing::Contains("10.2.0.2"));
}

TEST(Network, TheWatchFollowsARouteACableAndAnAddress) {
    if (!test::inOwnNamespaces()) return;
    const test::NetworkNamespace router;
    test::joinByVeth({"eth0", "10.1.0.2/24"}, router, {"lan", "10.1.0.1/24"});
    test::Journal<NetworkPath> paths;
    const NetworkWatch watch([&](const NetworkPath& path) { paths.add(path); });
    const auto becomesUsable = [&](bool usable) {
        return paths.waitForLatest([&](const NetworkPath& path) { return path.usable == usable; });
    };

    ASSERT_TRUE(becomesUsable(false));
    mustRun({"ip", "route", "add", "default", "via", "10.1.0.1"});
    ASSERT_TRUE(becomesUsable(true));
    router.run([] { mustRun({"ip", "link", "set", "lan", "down"}); });
    ASSERT_TRUE(becomesUsable(false));
    router.run([] { mustRun({"ip", "link", "set", "lan", "up"}); });
    ASSERT_TRUE(becomesUsable(true));
    mustRun({"ip", "address", "delete", "10.1.0.2/24", "dev", "eth0"});
    ASSERT_TRUE(becomesUsable(false));
}

TEST(Network, WifiChannelsFollowFromTheirFrequencies) {
    const std::pair<int, int> cases[] = {{2412, 1}, {2484, 14}, {5180, 36}, {5955, 1}, {7115, 233}, {0, 0}};
    for (const auto& [megahertz, channel] : cases) EXPECT_EQ(wifiChannelNumber(megahertz), channel) << megahertz;
}

} // namespace
} // namespace zv::os
