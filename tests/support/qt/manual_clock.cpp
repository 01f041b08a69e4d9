#include "support/qt/manual_clock.h"

#include "support/qt/spin.h"

#include <algorithm>

namespace zv::test {

void ManualClock::advance(double seconds) {
    // Ten steps of 0.1 s must reach a timer of 1 s.
    constexpr double kRounding = 1e-9;
    const double end = uptime_ + seconds;
    drain();
    while (!alarms_.empty() && alarms_.begin()->first <= end + kRounding) {
        const auto alarm = alarms_.extract(alarms_.begin());
        if (const auto ring = alarm.mapped().lock()) {
            uptime_ = std::max(uptime_, alarm.key());
            (*ring)();
            drain();
        }
    }
    uptime_ = std::max(uptime_, end);
}

std::size_t ManualClock::pendingTimers() const {
    return std::count_if(alarms_.begin(), alarms_.end(), [](const auto& alarm) { return !alarm.second.expired(); });
}

std::optional<double> ManualClock::nextTimerIn() const {
    for (const auto& [due, ring] : alarms_) {
        if (!ring.expired()) return due - uptime_;
    }
    return std::nullopt;
}

std::shared_ptr<void> ManualClock::setAlarm(double due, Ring ring) {
    const auto alarm = std::make_shared<Ring>(std::move(ring));
    alarms_.emplace(due, alarm);
    return alarm;
}

} // namespace zv::test
