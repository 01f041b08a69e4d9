#include "engine/host/local_network.h"

#include "engine/link/target.h"
#include "support/log/captured_log.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

namespace zv::test {
namespace {

TEST(LocalNetwork, ACheckTellsARefusalFromEveryOtherFailure) {
    if (!inOwnNamespaces()) return;
    EXPECT_EQ(zv_ln_trigger(nullptr), 0);
    const NetworkNamespace studio;
    joinByVeth({"eth0", "10.1.0.2/24"}, studio, {"lan", "10.1.0.1/24"});
    mustRun({"ip", "route", "add", "prohibit", "10.2.0.0/16"});
    mustRun({"ip", "neighbour", "add", "10.1.0.9", "lladdr", "02:00:00:00:00:09", "dev", "eth0"});
    ChildProcess producer({"python3", "-uc",
                           "import socket; s = socket.create_server(('', 47811)); print('ready');"
                           "c = s.accept()[0]; c.send(b'ZVPRODUCER'); input()"});
    ASSERT_TRUE(producer.waitForOutput("ready"));

    EXPECT_EQ(zv_ln_nw_try("10.1.0.2", "47811", 4, 30).reply, "ZVPR");
    EXPECT_EQ(checkLanTarget("10.1.0.2:47811").outcome, LanOutcome::connected);
    EXPECT_EQ(checkLanTarget("10.1.0.1:47811").outcome, LanOutcome::portClosed);
    EXPECT_EQ(checkLanTarget("10.2.0.1:47811").outcome, LanOutcome::denied);
    EXPECT_EQ(checkLanTarget("10.3.0.1:47811").outcome, LanOutcome::unreachable);
    EXPECT_EQ(zv_ln_nw_try("10.1.0.9", "47811", 0, 0.1).reason, "нет ответа за 0.1 с");
}

TEST(LocalNetwork, TheWatchRaisesOneAlarmAndGivesUpAtTheLimit) {
    const CapturedLog log;
    zv_ln_watch watch;
    zv_ln_watch_init(watch, 0);
    LanOutcome outcome = LanOutcome::denied;
    const auto failAt = [&](double now, int error = EHOSTUNREACH) {
        return zv_ln_watch_fail(watch, log.get(), "studio:1", error, [&] { return LanCheck{outcome}; }, now, 120);
    };
    EXPECT_FALSE(failAt(0, ECONNREFUSED));
    EXPECT_EQ(watch.checks, 0U);
    for (int now = 0; now < 130; ++now) EXPECT_EQ(failAt(now), now >= 120) << now;
    EXPECT_EQ(watch.checks, 13U);
    EXPECT_EQ(log.count("НЕТ ДОСТУПА К ЛОКАЛЬНОЙ СЕТИ"), 1);
    EXPECT_EQ(log.count("доступа к локальной сети нет 120 с — сессия без связи (код 7)"), 1);

    outcome = LanOutcome::unreachable;
    EXPECT_FALSE(failAt(130));
    EXPECT_FALSE(zv_ln_watch_nw(watch, log.get(), "studio:1", ECONNREFUSED, kPathLocalNetworkDenied, "", 131, 120))
        << "a new denial has its own time";
    zv_ln_watch_ok(watch, log.get());
    zv_ln_watch_ok(watch, log.get());
    EXPECT_EQ(log.count("доступ к локальной сети появился"), 1);
}

} // namespace
} // namespace zv::test
