#pragma once

#include "runtime/clock.h"

namespace zv {

/// The time of a scripted session: it stands still until the script moves it. Its timers never ring, for
/// pictures are taken without an event loop; what a tick would do the script calls itself.
class ShotClock final : public Clock {
public:
    ShotClock();

    [[nodiscard]] double now() const override { return now_; }
    [[nodiscard]] double uptime() const override { return uptime_; }

    void advance(double seconds) {
        now_ += seconds;
        uptime_ += seconds;
    }
    /// Sets the calendar time alone.
    void setNow(double date) { now_ = date; }
    /// Sets both times to `seconds`, for a script that counts from zero.
    void setBoth(double seconds) { now_ = uptime_ = seconds; }

private:
    std::shared_ptr<void> setAlarm(double due, std::function<void()> ring) override;

    double now_;
    double uptime_;
};

} // namespace zv
