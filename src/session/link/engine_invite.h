#pragma once

#include "runtime/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zv {

/// The producer's word on where the engine must connect:
///
///     {"engine": {"connect": "host:port", "relay_token": "…", "relay_plain": true, "via": "node", "gen": 1}, "you":
///     "…"}
struct EngineInvite {
    QString connect; ///< A relay node when there is a token, else the producer's engine itself.
    std::optional<QString> relayToken;
    bool relayPlain = false;         ///< The relay is reached without TLS.
    std::optional<QString> you;      ///< The name that the producer suggests for the performer.
    std::optional<QString> via;      ///< The node that forwards to `connect`.
    std::optional<std::int64_t> gen; ///< Rises with each choice of a relay.

    /// None when the app message is no invite, or not a valid one.
    [[nodiscard]] static std::optional<EngineInvite> parse(const Json& message);
    [[nodiscard]] Json message() const;

    /// Whether the text is a host and a port.
    [[nodiscard]] static bool valid(const QString& address);
    [[nodiscard]] static bool nodeName(const QString& name);

    /// Whether this is a later choice of relay for the session of `earlier`.
    [[nodiscard]] bool succeeds(const EngineInvite& earlier) const;
    [[nodiscard]] bool hasRouteOf(const EngineInvite& other) const {
        return connect == other.connect && via == other.via;
    }

    bool operator==(const EngineInvite&) const = default;
};

} // namespace zv
