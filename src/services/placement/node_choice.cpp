#include "services/placement/node_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv::NodeChoice {
namespace {

constexpr double kUnusable = std::numeric_limits<double>::infinity();

// A chain has one more machine that can fail, so it must beat a direct route by this much.
constexpr double kChainMarginShare = 0.1;
constexpr double kChainMarginMs = 20;

double legCost(const NodeLegs& legs, const QString& node) {
    const auto leg = legs.find(node);
    return leg == legs.end() ? kUnusable : cost(leg->second);
}

std::optional<double> reportedLinkCost(const NodeLegs& legs, const QString& from, const QString& to) {
    const auto leg = legs.find(from);
    if (leg == legs.end() || !leg->second.peers.contains(to)) return std::nullopt;
    return cost(leg->second.peers.at(to));
}

NodeRoute priced(const QString& studioNode, const QString& artistNode, const NodeLegs& studio, const NodeLegs& artist) {
    const double studioLeg = legCost(studio, studioNode);
    const double artistLeg = legCost(artist, artistNode);
    const double between =
        studioNode == artistNode ? 0 : link(studioNode, artistNode, {studio, artist}).value_or(kUnusable);
    return {studioNode, artistNode, studioLeg + artistLeg + between, std::max({studioLeg, artistLeg, between})};
}

void keepBetter(std::optional<NodeRoute>& best, const NodeRoute& route) {
    if (!std::isfinite(route.cost)) return;
    const bool tie = best && std::abs(route.cost - best->cost) <= tieMs;
    if (!best || (tie ? route.worstLeg < best->worstLeg : route.cost < best->cost)) best = route;
}

} // namespace

double cost(const std::optional<NodeLeg>& leg) {
    if (!leg || !leg->ok || !(leg->rttMs >= 0) || leg->tokenOK == false) return kUnusable;
    const double jitter = leg->jitMs >= 0 ? 2 * leg->jitMs : unknownJitterPenaltyMs;
    return 0.5 * leg->rttMs + jitter + dMs * leg->loss;
}

double cost(const NodeLink& link) {
    return 0.5 * link.rttMs + 2 * std::max(0.0, link.jitMs) + dMs * link.loss;
}

double cost(const NodeRoute& route, const NodeLegs& studio, const NodeLegs& artist) {
    return priced(route.studio, route.artist, studio, artist).cost;
}

std::optional<double> link(const QString& first, const QString& second,
                           std::initializer_list<std::reference_wrapper<const NodeLegs>> reports) {
    std::optional<double> worst; // an empty optional compares below every cost
    for (const NodeLegs& legs : reports) {
        worst = std::max({worst, reportedLinkCost(legs, first, second), reportedLinkCost(legs, second, first)});
    }
    return worst;
}

NodeNames banned(const std::map<QString, QString>& regions, bool studioOutsideRU, bool artistOutsideRU) {
    NodeNames names;
    if (!studioOutsideRU || !artistOutsideRU) return names;
    for (const auto& [node, region] : regions) {
        if (region.toLower() == ruRegion) names.insert(node);
    }
    return names;
}

QStringList without(QStringList nodes, const NodeNames& unwanted) {
    nodes.removeIf([&](const QString& node) { return unwanted.contains(node); });
    return nodes;
}

std::optional<NodeRoute> choose(const QStringList& nodes, const NodeLegs& studio, const NodeLegs& artist,
                                bool allowChain, const NodeNames& banned) {
    const QStringList usable = without(nodes, banned);
    std::optional<NodeRoute> direct;
    std::optional<NodeRoute> chain;
    for (const QString& studioNode : usable) {
        for (const QString& artistNode : usable) {
            keepBetter(studioNode == artistNode ? direct : chain, priced(studioNode, artistNode, studio, artist));
        }
    }
    if (!allowChain || !chain) return direct;
    if (!direct) return chain;
    const double margin = std::max(kChainMarginShare * direct->cost, kChainMarginMs);
    return chain->cost <= direct->cost - margin ? chain : direct;
}

std::optional<NodeRoute> choose(const QStringList& nodes, const NodeLegs& studio, const NodeLegs& artist,
                                bool allowChain, const NodeNames& banned, bool& fellBack) {
    fellBack = false;
    if (auto route = choose(nodes, studio, artist, allowChain, banned)) return route;
    auto route = choose(nodes, studio, artist, allowChain, {});
    fellBack = route.has_value();
    return route;
}

std::optional<NodeRoute> choose(const QStringList& nodes, const NodeLegs& studio, const NodeLegs& artist,
                                bool allowChain, const NodeNames& avoid, const NodeNames& banned, bool& fellBack) {
    fellBack = false;
    if (auto route = choose(without(nodes, avoid), studio, artist, allowChain, banned)) return route;
    return choose(nodes, studio, artist, allowChain, banned, fellBack);
}

std::optional<NodeRoute> chooseAvoiding(const QStringList& nodes, const NodeLegs& studio, const NodeLegs& artist,
                                        bool allowChain, const NodeNames& avoid) {
    bool fellBack = false;
    return choose(nodes, studio, artist, allowChain, avoid, {}, fellBack);
}

} // namespace zv::NodeChoice
