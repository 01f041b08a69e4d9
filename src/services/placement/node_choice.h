#pragma once

#include "services/placement/node_leg.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

/// What a route through the relay nodes costs, in milliseconds, and which one is best.
namespace zv {

using NodeNames = std::set<QString>;

/// One node that both sides use, or a chain of two that carry the audio between them.
struct NodeRoute {
    QString studio;
    QString artist;
    double cost = 0;
    double worstLeg = 0; ///< The dearest of its two or three parts.

    [[nodiscard]] bool chained() const { return studio != artist; }
    [[nodiscard]] QString description() const { return chained() ? studio + '+' + artist : studio; }
    /// The same nodes, whatever the cost.
    [[nodiscard]] bool same(const std::optional<NodeRoute>& other) const {
        return other && other->studio == studio && other->artist == artist;
    }
    [[nodiscard]] bool touches(const NodeNames& names) const {
        return names.contains(studio) || names.contains(artist);
    }

    bool operator==(const NodeRoute&) const = default;
};

namespace NodeChoice {

/// The cost of losing every packet.
constexpr double dMs = 2000;
constexpr double unknownJitterPenaltyMs = 50;
/// Costs this close are a tie, which the better worst leg wins.
constexpr double tieMs = 5;
constexpr const char* ruRegion = "ru";

/// Infinite when the leg cannot carry audio.
[[nodiscard]] double cost(const std::optional<NodeLeg>& leg);
[[nodiscard]] double cost(const NodeLink& link);
[[nodiscard]] double cost(const NodeRoute& route, const NodeLegs& studio, const NodeLegs& artist);

/// The worst cost that any report shows between two nodes, in either direction.
[[nodiscard]] std::optional<double> link(const QString& first, const QString& second,
                                         std::initializer_list<std::reference_wrapper<const NodeLegs>> reports);

/// The nodes in Russia, when neither side is there. `regions` maps a node to its region word.
[[nodiscard]] NodeNames banned(const std::map<QString, QString>& regions, bool studioOutsideRU, bool artistOutsideRU);

[[nodiscard]] QStringList without(QStringList nodes, const NodeNames& unwanted);

/// The best route that uses no banned node. The order of `nodes` decides ties.
[[nodiscard]] std::optional<NodeRoute> choose(const QStringList& nodes, const NodeLegs& studio, const NodeLegs& artist,
                                              bool allowChain, const NodeNames& banned);

/// Lifts the ban, and sets `fellBack`, when there is no route otherwise.
[[nodiscard]] std::optional<NodeRoute> choose(const QStringList& nodes, const NodeLegs& studio, const NodeLegs& artist,
                                              bool allowChain, const NodeNames& banned, bool& fellBack);

/// As above, after a first try that also stays off the nodes in `avoid`.
[[nodiscard]] std::optional<NodeRoute> choose(const QStringList& nodes, const NodeLegs& studio, const NodeLegs& artist,
                                              bool allowChain, const NodeNames& avoid, const NodeNames& banned,
                                              bool& fellBack);

/// Stays off the nodes in `avoid` if it can, and bans nothing.
[[nodiscard]] std::optional<NodeRoute> chooseAvoiding(const QStringList& nodes, const NodeLegs& studio,
                                                      const NodeLegs& artist, bool allowChain, const NodeNames& avoid);

} // namespace NodeChoice
} // namespace zv
