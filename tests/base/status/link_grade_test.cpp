#include "base/status/link_feed.h"
#include "base/status/link_grade_tracker.h"
#include "base/status/link_verdict.h"
#include "base/status/net_badge.h"
#include "support/qt/spin.h"

#include <cmath>

#include <gtest/gtest.h>

namespace zv {
namespace {

using enum ZVLinkGrade;
using Changes = std::vector<std::pair<double, ZVLinkGrade>>;

constexpr double kTick = 0.25;
constexpr std::nullopt_t none = std::nullopt;

struct Stretch {
    double until;
    ZVLinkMeasure measure;
};

/// When the shown grade changes over a series that is fed at the session's tick.
Changes changesOver(const std::vector<Stretch>& series) {
    ZVLinkGradeTracker tracker;
    Changes changes;
    double now = 0;
    for (const Stretch& stretch : series) {
        for (; now < stretch.until; now += kTick) {
            const ZVLinkGrade grade = tracker.feed(stretch.measure, now);
            if (changes.empty() || changes.back().second != grade) changes.emplace_back(now, grade);
        }
    }
    return changes;
}

TEST(LinkGrade, IsLeftUpwardOnlyForAClearlyBetterMeasure) {
    const struct {
        ZVLinkMeasure measure;
        std::optional<ZVLinkGrade> shown;
        ZVLinkGrade expected;
    } cases[] = {
        {{none, 4.5}, poor, poor}, {{none, 4.9}, good, fair},   {{none, 0.8}, fair, fair}, {{100}, fair, fair},
        {{90}, fair, good},        {{100}, none, good},         {{250}, none, poor},       {{200}, fair, fair},
        {{-1, NAN}, poor, good},   {{10, 0, true}, good, fair},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVLinkGradeRules::raw(c.measure, c.shown), c.expected) << &c - cases;
}

TEST(LinkGradeTracker, FollowsARoundTripSeriesWithHysteresis) {
    const std::vector<Stretch> series{
        {10, {40}},   {10.25, {400}}, {20, {40}}, // a single spike
        {25, {300}},  {40, {40}},                 // five bad seconds
        {60, {300}},                              // a long bad stretch
        {80, {210}},                              // better, but not clearly
        {100, {100}}, {120, {50}},
    };
    EXPECT_EQ(changesOver({series.begin(), series.begin() + 3}), (Changes{{0, good}}));
    EXPECT_EQ(changesOver(series),
              (Changes{{0, good}, {27.25, poor}, {39, good}, {47.25, poor}, {94, fair}, {114, good}}));
}

TEST(LinkGradeTracker, ACoreThatStaysWeakBecomesPoor) {
    const ZVLinkMeasure weak{20, none, true};
    EXPECT_EQ(changesOver({{30, weak}}), (Changes{{0, fair}, {18, poor}}));
    EXPECT_EQ(changesOver({{14, weak}, {14.25, {20}}, {30, weak}}), (Changes{{0, fair}}));
}

TEST(LinkGradeTracker, ForgetsItsWindowWhenTheClockGoesBack) {
    ZVLinkGradeTracker tracker;
    tracker.feed({300}, 100);
    tracker.feed({300}, 104);
    tracker.feed({40}, 50);
    EXPECT_EQ(tracker.smoothed().rttMs, 40);
}

TEST(LinkFeed, TakesTheWorseOfEachSourceAndNoticesALostRoundTrip) {
    for (const auto& [loss, level] : {std::pair{0.79, 0.0}, {0.8, 0.8}, {3.9, 1}, {4, 4}, {12, 5}}) {
        EXPECT_EQ(ZVLinkFeed::lossLevel(loss), level);
    }
    ZVLinkFeed feed;
    feed.engine(80);
    feed.peerLossPct = 1.5;
    EXPECT_EQ(feed.measure(0.2, 140), (ZVLinkMeasure{140, 1, false}));
    feed.engine(none);
    EXPECT_EQ(feed.measure(-1, -1), (ZVLinkMeasure{none, 1, true}));
    feed.sessionEnded();
    EXPECT_FALSE(feed.measure(none, none).coreWeak);
}

TEST(LinkMeasure, TooltipLeavesOutWhatCannotBeShown) {
    EXPECT_EQ((ZVLinkMeasure{41.5, 2.34}.tooltip()), "Round trip 42 ms · Loss 2.3%");
    EXPECT_EQ((ZVLinkMeasure{1e300, 2.34}.tooltipText(ZVLang::ru)), "Потери 2,3%");
    EXPECT_FALSE((ZVLinkMeasure{INFINITY, -1}.tooltip()));
}

TEST(LinkVerdict, ShowsTheWorseGradeWhileThePeersIsFresh) {
    ZVLinkVerdict verdict;
    verdict.peerSaid(ZVLinkVerdict::parse(1), 0);
    EXPECT_EQ(verdict.shown(good, 11.9), fair);
    EXPECT_EQ(verdict.blame(good, 11.9), ZVLinkBlame::peer);
    EXPECT_EQ(verdict.blame(poor, 11.9), ZVLinkBlame::mine);
    EXPECT_EQ(verdict.shown(good, 12), good);
    EXPECT_FALSE(verdict.blame(good, 12));
    EXPECT_FALSE(verdict.shown(none, 1));
    EXPECT_FALSE(ZVLinkVerdict::parse(3));
    EXPECT_EQ(ZVLinkVerdict::tooltip(ZVLinkBlame::peer, "", {40}, ZVLang::en),
              "The connection is weak on the other side · Round trip 40 ms");
}

TEST(LinkVerdict, IsSentOnChangeAndEveryFourSeconds) {
    ZVLinkVerdictSend sender;
    EXPECT_EQ(sender.due(good, 10), 2);
    EXPECT_FALSE(sender.due(good, 13.9));
    EXPECT_EQ(sender.due(good, 14), 2);
    EXPECT_EQ(sender.due(none, 14.25), -1);
    EXPECT_EQ(sender.due(none, 3), -1);
}

TEST(NetBadge, RisesOnTwoSpikesButNeverDuringATake) {
    const auto shownAfterSpikes = [](double apart, bool recording) {
        ZVNetBadgeGate gate;
        for (const auto& [time, rtt] : {std::pair{0.0, 40.0}, {1, 75}, {2, 80}, {3, 40}, {1 + apart, 70}}) {
            gate.feed(true, false, rtt, recording, time);
        }
        return gate.shown();
    };
    EXPECT_TRUE(shownAfterSpikes(10, false));
    EXPECT_FALSE(shownAfterSpikes(16, false));
    EXPECT_FALSE(shownAfterSpikes(10, true));

    ZVNetBadgeGate gate;
    EXPECT_TRUE(gate.feed(true, true, none, false, 0));
    EXPECT_TRUE(gate.feed(true, false, none, true, 59));
    EXPECT_FALSE(gate.feed(true, false, none, true, 60));
    EXPECT_TRUE(gate.feed(true, true, none, false, 61));
    EXPECT_FALSE(gate.feed(false, true, none, false, 62));
    EXPECT_FALSE(gate.feed(true, false, none, false, 63));
}

} // namespace
} // namespace zv
