#pragma once

#include "runtime/clock.h"
#include "ui/kit/meters/live_value.h"

#include <vector>

namespace zv {

/// A value that keeps moving between feeds.
class ZVBallisticSource : public LiveValue {
public:
    /// Advances the shown value to `now`, an uptime.
    virtual void settle(double now) = 0;
    [[nodiscard]] virtual bool isSettling() const = 0;
};

/// The one timer of all meters. It runs only while a source is still falling or holding.
class ZVMeterClock {
public:
    static constexpr double interval = 1.0 / 60;

    explicit ZVMeterClock(Clock& clock) : clock_(clock) {}
    static ZVMeterClock& shared();

    /// Steps `source` until it has settled or is destroyed.
    void add(ZVBallisticSource& source);

    /// One frame: steps every source inside one batch.
    void fire(double now);

    [[nodiscard]] bool isRunning() const { return timer_.isActive(); }
    /// The time base that sources have to be fed with.
    [[nodiscard]] double uptime() const { return clock_.uptime(); }

private:
    Clock& clock_;
    std::vector<QPointer<ZVBallisticSource>> items_;
    Timer timer_;
};

} // namespace zv
