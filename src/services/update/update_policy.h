#pragma once

/// The updater's small rules, apart from everything that downloads or installs.

#include "runtime/user_defaults.h"
#include "services/update/update_status.h"

namespace zv {

namespace UpdatePolicy {

// In seconds.
inline constexpr double pollInterval = 0.5;
inline constexpr double launchDelay = 5;
inline constexpr double checkCeiling = 60;
inline constexpr double checkInterval = 86'400;

/// Whether the application's information holds a feed address and a key to check the feed with.
[[nodiscard]] bool isConfigured(const Json& info);

struct Circumstances {
    bool configured = false;
    bool inSession = false;
    bool canCheck = false; ///< no cycle is running
    std::optional<QString> readyVersion;
    bool stalled = false;
};

/// The stored status, corrected by what is going on now.
[[nodiscard]] UpdateStatus shown(const UpdateStatus& status, const Circumstances& now);

[[nodiscard]] constexpr bool mayCheck(bool inSession) {
    return !inSession;
}

} // namespace UpdatePolicy

/// Notices a check that never ends.
struct CheckWatch {
    std::optional<double> since;

    void reset() { since.reset(); }
    [[nodiscard]] bool stalled(bool busy, double now, double ceiling);
};

/// The one background check that may run even during a session.
struct LaunchCheck {
    bool pending = false;

    [[nodiscard]] bool allows(bool inSession) const { return pending || UpdatePolicy::mayCheck(inSession); }
    /// Like `allows`, but an allowed check uses the exception up.
    [[nodiscard]] bool take(bool inSession);
};

/// The notice shown once after the application was updated.
namespace UpdatedNotice {

inline constexpr const char* key = "vantrell.update.lastRunVersion";

/// The version to announce. When there is none, `current` is recorded as settled.
[[nodiscard]] std::optional<QString> check(const QString& current, UserDefaults& defaults);
void acknowledge(const QString& version, UserDefaults& defaults);

} // namespace UpdatedNotice

} // namespace zv
