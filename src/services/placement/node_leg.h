#pragma once

#include "runtime/json.h"

#include <QString>

#include <map>
#include <optional>

/// What one side of a session measured of the relay nodes. A negative time is unknown; a loss is 0 to 1.
namespace zv {

/// One node's own measurement of its path to another.
struct NodeLink {
    double rttMs = 0;
    double jitMs = -1;
    double loss = 0;

    bool operator==(const NodeLink&) const = default;
};

/// One side's probe of one node.
struct NodeLeg {
    using Peers = std::map<QString, NodeLink>;

    QString node;
    bool ok = false;
    double rttMs = -1;
    double jitMs = -1;
    double loss = 0;
    bool old = false;
    double setupMs = -1;
    std::optional<bool> tokenOK; ///< Whether the node accepted this side's token.
    Peers peers;
    QString why;
    QString net; ///< Where it was measured. Read from a report, and never passed on.

    /// Reads a probe report; none when it names no node.
    [[nodiscard]] static std::optional<NodeLeg> fromJson(const Json& report);
    [[nodiscard]] Json json() const;

    /// Reads "b=12.5/1.0/0.002,c=..." (round trip, jitter, loss), skipping entries that make no sense.
    [[nodiscard]] static Peers parsePeers(const QString& text);

    bool operator==(const NodeLeg&) const = default;
};

/// One side's legs by node name.
using NodeLegs = std::map<QString, NodeLeg>;

} // namespace zv
