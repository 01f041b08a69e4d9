#include "runtime/net/path_monitor.h"

#include "runtime/net/http_session.h"
#include "runtime/net/net_testing.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

namespace zv {
namespace {

TEST(NetworkPathMonitor, FollowsTheDefaultRouteWhichAloneDecidesWhetherWeAreOffline) {
    if (!test::inOwnNamespaces()) return;
    std::optional<bool> usable;
    const NetworkPathMonitor monitor([&](const os::NetworkPath& path) { usable = path.usable; });
    const auto fetch = [](const char* url) { return [url] { test::await(HttpSession().data({QUrl(url)})); }; };

    ASSERT_TRUE(test::spinUntil([&] { return usable == false; }));
    EXPECT_THAT(fetch("https://10.9.0.9/"), test::failsWith(NetError::Code::noNetwork));
    EXPECT_THAT(fetch("https://api.zolvane.invalid/"), test::failsWith(NetError::Code::noNetwork));

    const test::NetworkNamespace router;
    test::joinByVeth({"eth0", "10.7.0.2/24"}, router, {"lan", "10.7.0.1/24"});
    test::mustRun({"ip", "route", "add", "default", "via", "10.7.0.1"});
    test::mustRun({"ip", "route", "add", "unreachable", "10.9.0.0/24"});
    ASSERT_TRUE(test::spinUntil([&] { return usable == true; }));
    EXPECT_THAT(fetch("https://10.9.0.9/"), test::failsWith(NetError::Code::cannotConnect));
}

} // namespace
} // namespace zv
