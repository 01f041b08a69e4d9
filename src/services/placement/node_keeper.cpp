#include "services/placement/node_keeper.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr double kGainShare = 0.2;
constexpr double kLeastGainMs = 30;
constexpr int kProposalsNeeded = 2;

NodeNames nodesOf(const NodeRoute& route) {
    return {route.studio, route.artist};
}

NodeNames difference(NodeNames names, const NodeNames& removed) {
    std::erase_if(names, [&](const QString& name) { return removed.contains(name); });
    return names;
}

/// The probes may still like a route over which the pair cannot connect.
void voidMeasurements(const NodeRoute& route, NodeLegs& legs) {
    for (auto& [name, leg] : legs) {
        if (name == route.studio && !route.chained()) leg.ok = false;
        if (name == route.studio) leg.peers.erase(route.artist);
        if (name == route.artist) leg.peers.erase(route.studio);
    }
}

} // namespace

QString NodeKeeper::rawValue(Why why) {
    switch (why) {
    case Why::first: return "first";
    case Why::better: return "better";
    case Why::failed: return "failed";
    case Why::none: break;
    }
    return "none";
}

std::optional<NodeKeeper::Why> NodeKeeper::whyFromRawValue(const QString& text) {
    for (const Why why : {Why::first, Why::better, Why::failed, Why::none}) {
        if (rawValue(why) == text) return why;
    }
    return std::nullopt;
}

std::optional<NodeKeeper::Move> NodeKeeper::step(Situation situation) {
    holdOnRu.clear();
    if (!current) {
        bool banLifted = false;
        const auto route = bestRoute(situation.nodes, situation, situation.avoid, banLifted);
        if (!route) return std::nullopt;
        fellBack = banLifted;
        return adopt(*route, Why::first, situation.now);
    }
    if (situation.pairDown) {
        voidMeasurements(*current, situation.studio);
        voidMeasurements(*current, situation.artist);
    }
    const double cost = NodeChoice::cost(*current, situation.studio, situation.artist);
    return std::isfinite(cost) ? lookForBetterRoute(situation, cost) : leaveFailingRoute(situation);
}

void NodeKeeper::set(const NodeRoute& route, std::optional<double> at) {
    current = route;
    if (at) lastSwitch = at;
    resetAndKeep();
}

NodeNames NodeKeeper::cutNodes(const NodeRoute& route) const {
    NodeNames cut = difference(nodesOf(route), banned);
    std::erase_if(cut, [&](const QString& name) { return !stopOnly.contains(name); });
    return cut;
}

bool NodeKeeper::noGainAllowed(const NodeRoute& route) const {
    return !route.touches(difference(leftNoGain, held));
}

std::optional<NodeKeeper::Move> NodeKeeper::leaveFailingRoute(const Situation& situation) {
    const NodeNames offLimits = current->touches(banned) ? difference(stopOnly, banned) : NodeNames();
    bool banLifted = false;
    // A failing route has no finite cost, so whatever is found is another one.
    const auto route =
        bestRoute(NodeChoice::without(situation.nodes, offLimits), situation, situation.avoid, banLifted);
    if (!route) {
        holdOnRu = offLimits;
        return resetAndKeep();
    }
    fellBack = banLifted;
    return adopt(*route, Why::failed, situation.now);
}

std::optional<NodeKeeper::Move> NodeKeeper::lookForBetterRoute(const Situation& situation, double currentCost) {
    const QStringList pool = NodeChoice::without(situation.nodes, difference(situation.avoid, nodesOf(*current)));
    bool banLifted = false;
    const auto route = bestRoute(pool, situation, {}, banLifted);
    if (!route) return resetAndKeep();
    fellBack = banLifted;
    if (route->same(current)) return resetAndKeep();

    const bool needsNoGain = mayLeaveBanWithoutGain(*route);
    const bool gains = currentCost - route->cost >= std::max(kGainShare * currentCost, kLeastGainMs);
    if (!needsNoGain && !gains) return resetAndKeep();

    countProposal(*route);
    if (!mayMoveNow(*route, situation)) return std::nullopt;
    if (!gains) leftNoGain.merge(nodesOf(*route));
    return adopt(*route, Why::better, situation.now);
}

std::optional<NodeRoute> NodeKeeper::bestRoute(const QStringList& nodes, const Situation& situation,
                                               const NodeNames& avoid, bool& banLifted) const {
    return NodeChoice::choose(nodes, situation.studio, situation.artist, true, avoid, banned, banLifted);
}

bool NodeKeeper::mayLeaveBanWithoutGain(const NodeRoute& route) {
    if (!current->touches(banned) || route.touches(banned)) return false;
    holdOnRu = cutNodes(route);
    return holdOnRu.empty() && noGainAllowed(route);
}

void NodeKeeper::countProposal(const NodeRoute& route) {
    if (!route.same(candidate)) {
        candidate = route;
        betterRun = 0;
    }
    ++betterRun;
}

bool NodeKeeper::mayMoveNow(const NodeRoute& route, const Situation& situation) const {
    if (betterRun < kProposalsNeeded || situation.recording) return false;
    if (route.touches(stopOnly) && !situation.stopped) return false;
    return !lastSwitch || situation.now - *lastSwitch >= minDwell;
}

NodeKeeper::Move NodeKeeper::adopt(const NodeRoute& route, Why why, double now) {
    set(route, now);
    return {route, why};
}

std::nullopt_t NodeKeeper::resetAndKeep() {
    betterRun = 0;
    candidate.reset();
    return std::nullopt;
}

} // namespace zv
