#include "engine/host/peer_services.h"

#include "engine/host/wifi_report.h"
#include "support/log/captured_log.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

#include <atomic>

namespace zv::test {
namespace {

TEST(PeerServices, OnThisSystemNoServiceIsOnAndTheRouteIsReal) {
    if (!inOwnNamespaces()) return;
    EXPECT_EQ(zv_aw_read(nullptr, ""), 0U);
    const NetworkNamespace router;
    joinByVeth({"eth0", "10.1.0.2/24"}, router, {"lan", "10.1.0.1/24"});
    joinByVeth({"awdl0", "10.2.0.2/24"}, router, {"air", ""});
    mustRun({"ip", "route", "add", "default", "via", "10.1.0.1"});
    mustRun({"ip", "address", "add", "fd00:2::2/64", "dev", "awdl0", "nodad"});

    EXPECT_EQ(zv_aw_read(nullptr, "10.1.0.1:47811"), kAwRouteKnown | kAwAwdlUp);
    const std::pair<const char*, const char*> routes[] = {{"", "eth0"},
                                                          {"relay.zolvane.test:443", "eth0"},
                                                          {"10.2.0.9:1", "awdl0"},
                                                          {"10.2.0.9", "awdl0"},
                                                          {"[::ffff:x]:1", "eth0"},
                                                          {"[127.0.0.1]:1", "lo"},
                                                          {"[fd00:2::9]:1", "awdl0"}};
    for (const auto& [peer, interface] : routes) EXPECT_EQ(zv_aw_route_name(nullptr, peer), interface) << peer;

    const CapturedLog log;
    zv_wifi_diag_cb(log.get(), 250);
    zv_wifi_wait(60);
    EXPECT_THAT(log.text(),
                testing::ContainsRegex("rtt 250 мс.*AWDL awdl0 поднят.*связь: не Wi-Fi \\(eth0\\); awdl0 поднят\n"));

    mustRun({"ip", "link", "set", "awdl0", "down"});
    EXPECT_EQ(zv_aw_read(nullptr, "10.1.0.1:47811"), kAwRouteKnown);
}

TEST(PeerServices, TheWatchLogsEveryChangeButThatOfAwdlAlone) {
    std::atomic<bool> awdlUp{false};
    std::atomic<bool> onWifi{false};
    const zv_aw_src hooks{.route_if = [](const std::string&) { return "wlan0"; },
                          .is_wifi = [&](const std::string&) { return onWifi.load(); },
                          .awdl_up = [&] { return awdlUp.load(); }};
    const CapturedLog log;
    const zv_aw_watch_ptr watch = zv_aw_watch_start(log.get(), "исполнитель", "", &hooks, 0.005);
    const auto becomes = [&](unsigned state) {
        return waitUntil([&] { return zv_aw_watch_flags(watch.get()) == state; });
    };

    ASSERT_TRUE(becomes(kAwServices | kAwRouteKnown));
    awdlUp = true;
    ASSERT_TRUE(becomes(kAwServices | kAwRouteKnown | kAwAwdlUp));
    EXPECT_EQ(log.count("СЕТЬ-СЛУЖБЫ (исполнитель)"), 1);
    onWifi = true;
    ASSERT_TRUE(becomes(kAwServices | kAwRouteKnown | kAwAwdlUp | kAwRouteIsWifi));
    EXPECT_EQ(
        log.count(
            "изменилось — AirDrop ВКЛ, Handoff ВКЛ, приёмник AirPlay ВКЛ, Universal Control ВКЛ; связь: Wi-Fi (wlan0); awdl0 поднят → подсказка"),
        1);
}

TEST(PeerServices, ARadioIsDescribedByChannelAndBand) {
    EXPECT_EQ(
        describeRadio({"wlan0", true, -52, -90, 5180, 80, 866.7, 100, os::WifiStandard::ac}),
        "Wi-Fi wlan0: включён, RSSI -52 дБм, шум -90 дБм (SNR 38), канал 36 (80 МГц, 5 ГГц), tx rate 867 Мбит/с, мощность 100 мВт, PHY 802.11ac");
}

} // namespace
} // namespace zv::test
