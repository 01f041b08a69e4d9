#pragma once

/// Time for everything that waits. Take a `Clock&`, so that a test can hand in a manual one.

#include "runtime/task.h"

#include <functional>
#include <memory>

namespace zv {

/// A pending call; destroying or replacing it cancels the call. The call may destroy its own timer.
class [[nodiscard]] Timer {
public:
    Timer() = default;

    void cancel() { state_.reset(); }
    /// False once cancelled, and from the moment that a single call begins.
    [[nodiscard]] bool isActive() const;

private:
    friend class Clock;
    struct State;
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

class Clock {
public:
    virtual ~Clock() = default;

    /// Calendar time in seconds since 1970; may step either way.
    [[nodiscard]] virtual double now() const = 0;
    /// Seconds from an arbitrary start; never steps. Timers run on it.
    [[nodiscard]] virtual double uptime() const = 0;

    /// Calls once on this thread's event loop, never early. A time that is not positive means the next turn.
    Timer after(double seconds, std::function<void()> call);
    /// Calls at every multiple of `seconds` from now; beats that were missed are skipped.
    Timer every(double seconds, std::function<void()> call);

    /// Throws `Cancelled` when the task is cancelled.
    Task<> sleep(double seconds);

protected:
    /// Calls `ring` once, when `uptime()` has reached `due`, unless the returned object is released first.
    [[nodiscard]] virtual std::shared_ptr<void> setAlarm(double due, std::function<void()> ring) = 0;

private:
    Timer startTimer(double seconds, bool repeats, std::function<void()> call);
    void arm(const std::shared_ptr<Timer::State>& timer);
};

/// The real clock. It has no state, and serves every thread that has an event loop.
[[nodiscard]] Clock& systemClock();

struct TimedOut : std::exception {
    [[nodiscard]] const char* what() const noexcept override { return "timed out"; }
};

/// The result of `task`; if that takes longer than `seconds`, drops its frames and throws `TimedOut`.
template <class T>
Task<T> withTimeout(Clock& clock, double seconds, Task<T> task) {
    throwIfCancelled();
    TaskScope scope;
    const Promise<T> outcome = scope.share(std::move(task));
    const Timer deadline = clock.after(seconds, [outcome] { outcome.reject(TimedOut()); });
    co_return co_await outcome;
}

} // namespace zv
