#include "runtime/clock.h"

#include "os/clock.h"

#include <QBasicTimer>
#include <QObject>
#include <algorithm>
#include <cmath>

namespace zv {

struct Timer::State {
    /// Shared, so that a call that destroys its timer can still finish.
    std::shared_ptr<std::function<void()>> call;
    double due = 0;
    double period = 0; ///< 0 for a single call
    std::shared_ptr<void> alarm;
};

namespace {

constexpr double kShortestPeriod = 0.001;

class SystemAlarm final : public QObject {
public:
    SystemAlarm(double due, std::function<void()> ring) : due_(due), ring_(std::move(ring)) { wait(); }

private:
    // Qt's timers take an int of milliseconds and may fire early, so wait in stretches and look at the time.
    void wait() {
        constexpr double kLongestStretchMs = 3'600'000;
        const double remainingMs = std::ceil((due_ - os::monotonicSeconds()) * 1000);
        timer_.start(static_cast<int>(std::clamp(remainingMs, 0.0, kLongestStretchMs)), Qt::PreciseTimer, this);
    }

    void timerEvent(QTimerEvent*) override {
        if (os::monotonicSeconds() < due_) return wait();
        timer_.stop();
        std::exchange(ring_, nullptr)(); // may destroy this
    }

    double due_;
    std::function<void()> ring_;
    QBasicTimer timer_;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] double now() const override { return os::unixSeconds(); }
    [[nodiscard]] double uptime() const override { return os::monotonicSeconds(); }

private:
    std::shared_ptr<void> setAlarm(double due, std::function<void()> ring) override {
        return std::make_shared<SystemAlarm>(due, std::move(ring));
    }
};

} // namespace

bool Timer::isActive() const {
    return state_ && state_->alarm;
}

Timer Clock::after(double seconds, std::function<void()> call) {
    return startTimer(seconds > 0 ? seconds : 0, false, std::move(call));
}

Timer Clock::every(double seconds, std::function<void()> call) {
    return startTimer(seconds > kShortestPeriod ? seconds : kShortestPeriod, true, std::move(call));
}

Task<> Clock::sleep(double seconds) {
    const Promise<> elapsed;
    const Timer timer = after(seconds, [elapsed] { elapsed.resolve(); });
    co_await elapsed;
}

Timer Clock::startTimer(double seconds, bool repeats, std::function<void()> call) {
    const auto timer = std::make_shared<Timer::State>();
    timer->call = std::make_shared<std::function<void()>>(std::move(call));
    timer->due = uptime() + seconds;
    timer->period = repeats ? seconds : 0;
    arm(timer);
    return Timer(timer);
}

void Clock::arm(const std::shared_ptr<Timer::State>& timer) {
    timer->alarm = setAlarm(timer->due, [this, weak = std::weak_ptr(timer)] {
        auto rung = weak.lock();
        if (!rung) return;
        rung->alarm.reset();
        if (rung->period > 0) {
            const double missedBeats = std::max(0.0, std::floor((uptime() - rung->due) / rung->period));
            rung->due += (missedBeats + 1) * rung->period;
            arm(rung);
        }
        const auto call = rung->call;
        rung.reset();
        (*call)();
    });
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

} // namespace zv
