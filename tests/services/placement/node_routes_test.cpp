#include "services/placement/node_keeper.h"
#include "services/placement/node_verdicts.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace zv {
namespace {

using Costs = std::map<QString, double>;

NodeLegs legsCosting(const Costs& costs) {
    NodeLegs legs;
    for (const auto& [node, cost] : costs) legs[node] = {node, true, 2 * cost, 0};
    return legs;
}

QString textOf(const std::optional<NodeRoute>& route) {
    return route ? route->description() : "none";
}

TEST(NodeLeg, ReadsAProbeReportAndWritesItBack) {
    const Json report = Json::parse(R"({"node": "a", "ok": 1, "loss": 1.7, "tok": "no", "net": "home", "addr": "x",
                                        "peers": "c=40/-1/nan,,b=1/2/0,b=12.5/1/0.002,d=5/1,e=-1/2/0"})");
    const NodeLeg leg = NodeLeg::fromJson(report).value();
    EXPECT_EQ(leg.net, "home");
    EXPECT_EQ(leg.json(),
              Json::parse(R"({"node": "a", "ok": 0, "old": 0, "setup_ms": -1, "rtt_ms": -1, "jit_ms": -1, "loss": 1,
        "tok": "no", "why": "эхо не вернулось", "peers": "b=12.5/1.0/0.002,c=40.0/-1.0/1.000"})"));
    EXPECT_FALSE(NodeLeg::fromJson({{"ok", 1}}));

    EXPECT_EQ(NodeChoice::cost(NodeLeg{"a", true, 40, -1, 0.01}), 20 + 50 + 20);
    EXPECT_EQ(NodeChoice::cost(NodeLink{40, -1, 0.01}), 20 + 20);
    EXPECT_TRUE(std::isinf(NodeChoice::cost(NodeLeg{.ok = true, .rttMs = 40, .tokenOK = false})));
}

TEST(NodeChoice, BreaksTiesByTheWorstLegAndChainsOnlyForAClearGain) {
    const struct {
        const char* what;
        Costs studio;
        Costs artist;
        std::optional<double> link;
        const char* expected;
    } cases[] = {
        {"a tie", {{"a", 60}, {"b", 55}}, {{"a", 40}, {"b", 49}}, {}, "b"},
        {"no tie", {{"a", 60}, {"b", 55}}, {{"a", 40}, {"b", 51}}, {}, "a"},
        {"too small a gain", {{"a", 10}, {"b", 200}}, {{"a", 90}, {"b", 10}}, 61, "a"},
        {"just enough", {{"a", 10}, {"b", 400}}, {{"a", 290}, {"b", 10}}, 250, "a+b"},
        {"no measured link", {{"a", 10}}, {{"b", 10}}, {}, "none"},
    };
    for (const auto& c : cases) {
        NodeLegs studio = legsCosting(c.studio);
        NodeLegs artist = legsCosting(c.artist);
        if (c.link) {
            studio["a"].peers["b"] = {2, 0, 0};
            artist["b"].peers["a"] = {2 * *c.link, 0, 0}; // the worst report counts
        }
        EXPECT_EQ(textOf(NodeChoice::choose({"a", "b"}, studio, artist, true, {})), c.expected) << c.what;
    }
}

class Keeper : public testing::Test {
protected:
    /// Each cost is that of the whole route through the node.
    QString step(const Costs& costs, NodeKeeper::Situation situation = {}) {
        for (const auto& [node, cost] : costs) {
            situation.nodes << node;
            situation.artist[node] = {node, true, 0, 0};
        }
        situation.studio = legsCosting(costs);
        situation.now = now;
        const auto move = keeper.step(situation);
        return move ? NodeKeeper::rawValue(move->why) + ' ' + move->route.description() : "keep";
    }

    NodeKeeper keeper;
    double now = 0;
};

TEST_F(Keeper, MovesForTheBetterOnlyWhenItIsSureAndNoTakeIsRunning) {
    const Costs clearGain = {{"a", 400}, {"b", 320}};
    EXPECT_EQ(step({{"a", 400}}), "first a");
    now = 59;
    EXPECT_EQ(step(clearGain), "keep");
    EXPECT_EQ(step(clearGain), "keep") << "within the dwell time";
    now = 60;
    EXPECT_EQ(step({{"a", 400}, {"b", 321}}), "keep");
    EXPECT_EQ(step(clearGain), "keep") << "the count began again";
    EXPECT_EQ(step(clearGain, {.recording = true}), "keep");
    keeper.stopOnly = {"b"};
    EXPECT_EQ(step(clearGain), "keep");
    EXPECT_EQ(step(clearGain, {.stopped = true}), "better b");
}

TEST_F(Keeper, LeavesAFailingRouteAtOnce) {
    const Costs costs = {{"a", 10}, {"b", 500}, {"c", 900}};
    step(costs);
    EXPECT_EQ(step({{"a", 10}}, {.pairDown = true}), "keep");
    EXPECT_EQ(step(costs, {.recording = true, .pairDown = true, .avoid = {"b"}}), "failed c");
}

TEST_F(Keeper, LeavesABannedNodeWithoutGainButOnlyOnce) {
    const Costs costs = {{"ru", 10}, {"eu", 100}};
    keeper.banned = NodeChoice::banned({{"ru", "RU"}, {"eu", "eu"}}, true, true);
    keeper.minDwell = 0;
    EXPECT_EQ(step({{"ru", 10}}), "first ru");
    EXPECT_TRUE(keeper.fellBack);

    keeper.stopOnly = {"eu"};
    EXPECT_EQ(step(costs, {.pairDown = true}), "keep");
    EXPECT_EQ(keeper.holdOnRu, NodeNames{"eu"});
    keeper.stopOnly = {};
    EXPECT_EQ(step(costs), "keep");
    EXPECT_EQ(step(costs), "better eu");

    keeper.set({"ru", "ru"}, now);
    step(costs);
    EXPECT_EQ(step(costs), "keep");
    keeper.held = {"eu"};
    step(costs);
    EXPECT_EQ(step(costs), "better eu");
}

TEST(NodeVerdicts, KeepsAtMost32ForADay) {
    NodeVerdicts store;
    for (int node = 0; node <= 32; ++node) store.mark("home", QString::number(node), "slow", 1000);
    store.mark("home", "5", NodeVerdicts::roomDeadWhy, 1001);
    EXPECT_EQ(store.items.size(), 32U);
    EXPECT_FALSE(store.entry("home", "0"));
    EXPECT_EQ(store.roomDead("home", 1001), std::set<QString>{"5"});
    EXPECT_EQ(store.active("home", 1000 + 86400), std::set<QString>{"5"});
    EXPECT_TRUE(store.active("home", 1000 - 61).empty());
    EXPECT_TRUE(store.active("office", 1001).empty());
}

TEST(NodeVerdicts, PurgesAnOldFileOnceAndDiscardsADamagedOne) {
    const test::TempFolder folder;
    const double now = 978'307'200 + 500;
    std::ofstream(folder / "old")
        << R"({"lastNet": "home", "items": [{"net": "home", "node": "a", "at": 400, "why": "пары нет ≥ 5 с"},
                                                                      {"net": "home", "node": "b", "at": 400, "why": "slow"}]})";
    NodeVerdicts store = NodeVerdicts::load(folder / "old", now);
    EXPECT_EQ(std::exchange(store.purged, 0), 1);
    EXPECT_EQ(store.active("home", now), std::set<QString>{"b"});

    store.mark("home", "c", "пары нет ≥ 9 с", now);
    ASSERT_TRUE(store.save(folder / "new/file"));
    EXPECT_EQ(NodeVerdicts::load(folder / "new/file", now), store);

    std::ofstream(folder / "old") << R"({"lastNet": "home", "items": [{"net": "home", "node": "a", "at": 400}]})";
    EXPECT_EQ(NodeVerdicts::load(folder / "old", now), NodeVerdicts());
}

TEST(NodeVerdicts, StartEmptyFromWhateverStandsInTheFilesPlaceAndLeaveItThere) {
    const test::TempFolder folder;
    const auto path = folder / "cache/node-verdict.json";
    test::expectEachReadAsNothing(path, [&] { return NodeVerdicts::load(path, 1000) == NodeVerdicts(); });
}

} // namespace
} // namespace zv
