#include "services/talk/webrtc/peer_connection.h"

#include "support/qt/spin.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace zv {
namespace {

TEST(PeerConnectionStats, GathersOneReportForEveryRequestUnderWayAndForWhoeverSharesIt) {
    const PeerFactory factory({.allowLoopback = true}, std::make_shared<ZVTAudioDevice>());
    PeerConnection connection(factory, {}, false, {[](const IceCandidateLine&) {}, [](IceState) {}});
    std::vector<std::string> delivered;
    std::vector<StatsReport> reports;
    const auto note = [&](std::string who) {
        return [&, who](const StatsReport& report) {
            delivered.push_back(who);
            reports.push_back(report);
        };
    };

    connection.shareNextStats(note("replaced"));
    connection.shareNextStats(note("shared"));
    connection.requestStats(note("first"));
    connection.requestStats(note("second"));
    ASSERT_TRUE(test::spinUntil([&] { return delivered.size() == 3; }));
    EXPECT_THAT(delivered, testing::ElementsAre("first", "second", "shared"));
    EXPECT_EQ(reports[0].entries, reports[2].entries);
    EXPECT_FALSE(reports[0].find("peer-connection", [](const Json&) { return true; }).is_null());

    // Nothing is left waiting: the next request gathers a report of its own.
    connection.requestStats(note("later"));
    ASSERT_TRUE(test::spinUntil([&] { return delivered.size() == 4; }));
    EXPECT_EQ(delivered.back(), "later");
}

} // namespace
} // namespace zv
