#pragma once

#include "services/placement/node_choice.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

/// Holds the relay route of one studio and artist pair through a session. A failing route is left at
/// once. A better one must be clearly better twice in a row, and waits for the end of a take.
/// A plain value that reads no clock.
struct NodeKeeper {
    enum class Why { first, better, failed, none };

    struct Move {
        NodeRoute route;
        Why why;
    };

    /// What the owner knows at one step.
    struct Situation {
        QStringList nodes; ///< In the node list's order.
        NodeLegs studio;
        NodeLegs artist;
        double now = 0; ///< Seconds, on any one clock.
        bool recording = false;
        bool pairDown = false; ///< The pair's connection over the current route is down.
        NodeNames avoid;
        bool stopped = false;
    };

    /// Seconds for which an owner keeps a node in `held`.
    static constexpr double heldFor = 30;

    [[nodiscard]] static QString rawValue(Why why);
    [[nodiscard]] static std::optional<Why> whyFromRawValue(const QString& text);

    /// One decision: the new current route, or none to keep what there is.
    std::optional<Move> step(Situation situation);

    /// Adopts a route that was decided elsewhere.
    void set(const NodeRoute& route, std::optional<double> at);

    /// The route's nodes that are stop-only and not banned.
    [[nodiscard]] NodeNames cutNodes(const NodeRoute& route) const;
    /// A move without gain goes to a node only once, unless that node is `held`.
    [[nodiscard]] bool noGainAllowed(const NodeRoute& route) const;

    // Kept by the steps.
    std::optional<NodeRoute> current;
    std::optional<double> lastSwitch;
    int betterRun = 0; ///< How many steps in a row proposed `candidate`.
    std::optional<NodeRoute> candidate;
    bool fellBack = false; ///< The last choice was found only with the ban lifted.
    NodeNames leftNoGain;  ///< Where moves without gain have gone.
    NodeNames holdOnRu;    ///< The stop-only nodes that kept the last step on a banned route.

    // Set by the owner.
    double minDwell = 60; ///< Seconds from any adoption to a move for the better.
    NodeNames banned;
    NodeNames stopOnly; ///< A move for the better uses these only while the session is stopped.
    NodeNames held;

private:
    std::optional<Move> leaveFailingRoute(const Situation& situation);
    std::optional<Move> lookForBetterRoute(const Situation& situation, double currentCost);
    std::optional<NodeRoute> bestRoute(const QStringList& nodes, const Situation& situation, const NodeNames& avoid,
                                       bool& banLifted) const;
    bool mayLeaveBanWithoutGain(const NodeRoute& route);
    void countProposal(const NodeRoute& route);
    [[nodiscard]] bool mayMoveNow(const NodeRoute& route, const Situation& situation) const;
    Move adopt(const NodeRoute& route, Why why, double now);
    std::nullopt_t resetAndKeep();
};

} // namespace zv
