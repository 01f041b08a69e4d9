#pragma once

#include "services/talk/signaling/session_signaling.h"

namespace zv {

/// A channel that can tell a room that was ended on purpose from one that died.
class ZVSessionEndAware {
public:
    virtual ~ZVSessionEndAware() = default;

    [[nodiscard]] virtual bool endedByHost() const = 0;
};

/// False for a channel that cannot tell.
[[nodiscard]] inline bool wasEndedByHost(const ZVSessionSignaling* signaling) {
    const auto* aware = dynamic_cast<const ZVSessionEndAware*>(signaling);
    return aware && aware->endedByHost();
}

} // namespace zv
