#include "engine/device/aggregate.h"

#include "support/log/captured_log.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <set>

namespace zv::test {
namespace {

/// A device list in which an aggregate comes up without its inputs for the first `badBuilds` attempts.
struct ListedDevices {
    zv_agg_hal hooks() {
        return {.list = [this] { return devices; },
                .create =
                    [this](const zv_agg_desc& description, zv_log*) {
                        createdUids.insert(description.uid);
                        devices.push_back({description.uid, description.name, badBuilds-- > 0 ? 2 : 10, 2, true});
                        return 0;
                    },
                .destroy =
                    [this](const std::string& uid, zv_log*) {
                        return std::erase_if(devices, [&](const zv_agg_dev& device) { return device.uid == uid; }) == 1
                                   ? 0
                                   : -1;
                    },
                .pause = [this](double milliseconds) { pausedMs += milliseconds; }};
    }

    std::vector<zv_agg_dev> devices{{"phones", "desk", 2, 2, false, 7}, {"desk", "Desk", 8, 0, false, 9}};
    int badBuilds = 0;
    std::set<std::string> createdUids;
    double pausedMs = 0;
};

TEST(Aggregate, TriesThreeTimesUnderFreshUidsAndLeavesNothingBehind) {
    for (const auto& [badBuilds, expected] : {std::pair(2, kAggOk), {3, kAggFailed}}) {
        ListedDevices listed{.badBuilds = badBuilds};
        zv_agg aggregate;
        EXPECT_EQ(zv_agg_open(aggregate, listed.hooks(), "phones", "desk", {1, 2}, {1, 0}, nullptr), expected);
        EXPECT_EQ(listed.createdUids.size(), 3U);
        EXPECT_EQ(listed.pausedMs, 200 + 1000 + badBuilds * 2000);
        if (expected == kAggOk) EXPECT_EQ(aggregate.in_ch, (ChannelPair{3, 0}));
        zv_agg_close(aggregate);
        EXPECT_EQ(listed.devices.size(), 2U);
    }
}

TEST(Aggregate, SaysWhichDeviceOrChannelIsMissing) {
    ListedDevices listed;
    const CapturedLog log;
    zv_agg aggregate;
    EXPECT_EQ(zv_agg_open(aggregate, listed.hooks(), "gone", "lost", {}, {}, log.get()), kAggOutputMissing);
    EXPECT_EQ(zv_agg_open(aggregate, listed.hooks(), "phones", "lost", {}, {}, log.get()), kAggInputMissing);
    EXPECT_EQ(zv_agg_open(aggregate, listed.hooks(), "phones", "Desk", {1, 2}, {1, 9}, log.get()), kAggFailed);
    EXPECT_EQ(log.count("устройства входа «lost» нет"), 2);
    EXPECT_EQ(log.count("у «Desk» нет входного канала 9 (их 8)"), 1);

    EXPECT_EQ(zv_agg_same(listed.hooks(), "desk", "Desk"), 1) << "a UID holds over an earlier device's name";
    EXPECT_EQ(zv_agg_same(listed.hooks(), "desk", "lost"), -1);
    EXPECT_EQ(zv_agg_same_clock(listed.hooks(), "phones", "desk"), 0);
    listed.devices[0].clock = 9;
    EXPECT_EQ(zv_agg_same_clock(listed.hooks(), "phones", "desk"), 1);
}

TEST(Aggregate, SweepsOnlyOurOwnOrphans) {
    ListedDevices listed;
    const std::string living = "com.zolvane.agg." + std::to_string(::getpid()) + ".0";
    const std::string orphan = "com.zolvane.agg.2000000000.3";
    for (const std::string& uid :
         std::vector<std::string>{living, orphan, "com.zolvane.agg.0.1", "com.zolvane.agg.x.1",
                                  "com.zolvane.agg.2000000000", "org.other.agg.2000000000.1"}) {
        listed.devices.push_back({.uid = uid, .is_agg = true});
    }
    EXPECT_EQ(zv_agg_sweep(listed.hooks(), nullptr), 1);
    EXPECT_EQ(std::ranges::count(listed.devices, orphan, &zv_agg_dev::uid), 0);
}

} // namespace
} // namespace zv::test
