#pragma once

/// Tells a system that forbids us the local network (a firewall or a sandbox: EACCES, EPERM) from a network
/// that is really unreachable, so that a session can give up with a clear code. Network thread.

#include "engine/util/log.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zv {

enum class LanOutcome : unsigned { connected = 0, denied = 2, unreachable = 3, portClosed = 4, noAnswer = 5 };

struct LanCheck {
    LanOutcome outcome = LanOutcome::noAnswer;
    std::string reason; ///< For the log.
    std::string reply;
};

/// One plain TCP connection. With `replyBytes` it also reads what the peer says first, allowing one more second.
[[nodiscard]] LanCheck zv_ln_nw_try(const std::string& host, const std::string& port, std::size_t replyBytes,
                                    double limitSeconds);

/// The network thread's check of a "host:port", with a limit of 3 s.
[[nodiscard]] LanCheck checkLanTarget(const std::string& target);

/// Touches the local network on each interface, so that a system that asks for permission does so before the
/// first session. Nothing is sent. Returns how many interfaces were tried; `report` may be empty.
int zv_ln_trigger(const std::function<void(const std::string& line)>& report);

struct zv_ln_watch {
    static constexpr double kDefaultIntervalSeconds = 10;

    std::optional<LanOutcome> last;
    std::optional<double> deniedSince;
    double nextCheck = 0;
    double intervalSeconds = kDefaultIntervalSeconds;
    unsigned checks = 0;
    bool giveUpLogged = false;
};

void zv_ln_watch_init(zv_ln_watch& watch, double intervalSeconds);

/// A bare socket failed to connect with `error`. Runs `check` when the error may be a refusal, at most once an
/// interval. True when access has been denied for `waitLimitSeconds` (0 for no limit) and the session should give up.
bool zv_ln_watch_fail(zv_ln_watch& watch, zv_log* log, const std::string& target, int error,
                      const std::function<LanCheck()>& check, double nowSeconds, double waitLimitSeconds);

/// The same for a connection that itself named a `PathReason`.
bool zv_ln_watch_nw(zv_ln_watch& watch, zv_log* log, const std::string& target, int error, int pathReason,
                    const std::string& reasonText, double nowSeconds, double waitLimitSeconds);

/// A connection was made.
void zv_ln_watch_ok(zv_ln_watch& watch, zv_log* log);

} // namespace zv
