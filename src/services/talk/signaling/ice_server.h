#pragma once

#include "runtime/json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

/// A STUN or TURN server, as a signalling channel hands it to the talk session.
struct TalkIceServer {
    QStringList urls; ///< May be empty: a channel passes on what the service said.
    std::optional<QString> username;
    std::optional<QString> credential;
    std::int64_t expiresAt = 0; ///< Seconds since 1970; 0 when the credentials do not expire.

    bool operator==(const TalkIceServer&) const = default;
};

using TalkIceServers = std::vector<TalkIceServer>;

/// From an array of objects with "urls" (a text or texts), "username", "credential" and "expires_at".
/// Anything else counts as an empty list.
[[nodiscard]] TalkIceServers decodeTalkIceServers(const Json& list);

} // namespace zv
