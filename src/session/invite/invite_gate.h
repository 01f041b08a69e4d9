#pragma once

#include "runtime/properties.h"

#include <QString>

#include <optional>

namespace zv {

class SessionModel;

/// Decides what an arriving hub invite does, and keeps the one that waits for the performer's consent.
/// It starts and stops nothing itself. Main thread only.
class InviteGate {
public:
    enum class Decision {
        open,  ///< No session runs.
        same,  ///< The running session was started with this invite.
        offer, ///< It is now `pending`.
    };

    Published<std::optional<QString>, InviteGate> pending;

    /// `current` is the invite of the running session, if it had one.
    Decision arrived(const QString& url, bool hasSession, const std::optional<QString>& current);
    /// Hands the pending invite out, unless the session may not be left yet.
    [[nodiscard]] std::optional<QString> take(const SessionModel& model);
    void dismiss() { pending = std::nullopt; }

    /// Equal as text, but for the scheme's case and one trailing slash.
    [[nodiscard]] static bool same(const QString& first, const QString& second);
    /// False while a take is recorded or uploaded.
    [[nodiscard]] static bool canSwitch(const SessionModel& model);
};

} // namespace zv
