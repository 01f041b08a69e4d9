#include "services/video/link/link_stats.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

/// A report whose outbound video has coded `frames` in `seconds` with `encoder`, held back by `limit`.
StatsReport outboundReport(double frames, double seconds, const char* encoder = "OpenH264",
                           const char* limit = "none") {
    StatsReport report;
    report.entries["out"] = {{"type", "outbound-rtp"},           {"kind", "video"},
                             {"framesEncoded", frames},          {"totalEncodeTime", seconds},
                             {"encoderImplementation", encoder}, {"qualityLimitationReason", limit}};
    return report;
}

TEST(VideoStatsDigest, GivesTheEncodersTimeAFrameBetweenReportsAndWhatHoldsItBack) {
    VideoStatsDigest digest;
    ZVVLinkStats stats;
    static_cast<void>(digest.takeStats(outboundReport(30, 0.3), 1, stats));
    EXPECT_DOUBLE_EQ(stats.encodeMs, 10) << "the first report's, since the start";
    EXPECT_EQ(stats.encoder, "OpenH264");
    EXPECT_EQ(stats.sendLimit, "none");

    static_cast<void>(digest.takeStats(outboundReport(90, 0.6, "OpenH264", "cpu"), 3, stats));
    EXPECT_DOUBLE_EQ(stats.encodeMs, 5) << "0.3 s over 60 frames";
    EXPECT_EQ(stats.sendLimit, "cpu");

    // A report with no newer frame keeps the last figure rather than dividing by nothing.
    static_cast<void>(digest.takeStats(outboundReport(90, 0.6), 4, stats));
    EXPECT_DOUBLE_EQ(stats.encodeMs, 5);
}

} // namespace
} // namespace zv
