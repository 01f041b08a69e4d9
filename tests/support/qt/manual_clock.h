#pragma once

#include "runtime/clock.h"

#include <map>

namespace zv::test {

/// A clock that moves only when the test says so.
class ManualClock final : public Clock {
public:
    static constexpr double kDefaultDate = 1'800'000'000;

    explicit ManualClock(double date = kDefaultDate) : dateAtZero_(date - kStartUptime) {}

    [[nodiscard]] double now() const override { return dateAtZero_ + uptime_; }
    [[nodiscard]] double uptime() const override { return uptime_; }

    /// Fires each timer at its own time, and lets everything that it woke run before time goes on.
    void advance(double seconds);
    /// Steps the calendar time alone, as setting the system's clock does.
    void setDate(double secondsSince1970) { dateAtZero_ = secondsSince1970 - uptime_; }

    [[nodiscard]] std::size_t pendingTimers() const;
    /// Seconds until the earliest pending timer.
    [[nodiscard]] std::optional<double> nextTimerIn() const;

private:
    static constexpr double kStartUptime = 1024;
    using Ring = std::function<void()>;

    std::shared_ptr<void> setAlarm(double due, Ring ring) override;

    double uptime_ = kStartUptime;
    double dateAtZero_;
    std::multimap<double, std::weak_ptr<Ring>> alarms_;
};

} // namespace zv::test
