#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zv {

enum class ZVAwdlHelperState { enabled, requiresApproval, notRegistered, notFound };

/// The case's name, for the log.
[[nodiscard]] QString nameOf(ZVAwdlHelperState state);

struct ZVAwdlReply {
    bool ok = false;
    int up = -1; ///< 1: awdl0 is up; 0: it is down; -1: unreadable, or no answer.
    int holders = 0;
    std::optional<QString> err;

    bool operator==(const ZVAwdlReply&) const = default;
};

/// The application's way to the daemon that holds awdl0 down. Main thread only.
class ZVAwdlHelper {
public:
    using Done = std::function<void(const ZVAwdlReply&)>;

    virtual ~ZVAwdlHelper() = default;

    [[nodiscard]] virtual ZVAwdlHelperState state() const = 0;
    /// Returns the state afterwards.
    virtual ZVAwdlHelperState registerDaemon() = 0;
    virtual void unregister() = 0;
    /// Opens the page on which the user allows the daemon.
    virtual void openApproval() = 0;
    /// Sends "hold", "beat" or "release". `done` is called exactly once, on a later turn of the event loop.
    virtual void send(const QString& op, Done done) = 0;
};

} // namespace zv
