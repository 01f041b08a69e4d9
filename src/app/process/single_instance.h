#pragma once

/// Only one interactive copy of the application runs: a later one defers to the eldest.

#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

struct SelfIdentity {
    std::optional<QString> bundleID;
    pid_t pid = 0;
    std::optional<double> launchDate;

    bool operator==(const SelfIdentity&) const = default;
};

class RunningApp {
public:
    virtual ~RunningApp() = default;

    [[nodiscard]] virtual pid_t pid() const = 0;
    [[nodiscard]] virtual std::optional<double> launchDate() const = 0;
    /// Whether it came to the front.
    virtual bool activate() = 0;
};

class RunningApps {
public:
    virtual ~RunningApps() = default;

    [[nodiscard]] virtual std::vector<std::shared_ptr<RunningApp>> apps(const QString& bundleID) const = 0;
};

namespace SingleInstance {

/// The instance to defer to; null for none.
[[nodiscard]] std::shared_ptr<RunningApp> elder(const SelfIdentity& me, const RunningApps& running);

} // namespace SingleInstance

namespace Launch {

struct Outcome {
    std::optional<pid_t> handedOff; ///< to this process; none when the application ran here

    bool operator==(const Outcome&) const = default;
};

/// Brings the elder to the front, or without one calls `runApp`. An elder that does not react is still deferred to.
Outcome start(const SelfIdentity& me, const RunningApps& running, const std::function<void()>& runApp);

} // namespace Launch

} // namespace zv
