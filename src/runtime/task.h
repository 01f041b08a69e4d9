#pragma once

/// Coroutines on an event loop.
///
/// A function that returns `Task<T>` does nothing until it is awaited or started in a `TaskScope`; it
/// reports failure by throwing. Its parameters must outlive it, so take them by value. Other code runs
/// during each `co_await`: check afterwards that the state you started from is still current.

#include "runtime/fiber.h"
#include "runtime/promise.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

template <class T = void>
class Task;

namespace detail {

/// Where a task goes next; nowhere once its owner is gone, since that code would use the owner.
inline std::coroutine_handle<> unlessDropped(std::coroutine_handle<> next) noexcept {
    return next && !Fiber::current()->isDropped() ? next : std::noop_coroutine();
}

struct TaskFrameBase {
    struct ReturnToCaller : std::suspend_always {
        template <class Frame>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Frame> frame) const noexcept {
            return unlessDropped(frame.promise().caller);
        }
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    ReturnToCaller final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    std::coroutine_handle<> caller;
    std::exception_ptr error;
};

template <class T>
struct TaskFrame : TaskFrameBase {
    void return_value(T result) { value.emplace(std::move(result)); }
    std::optional<T> value;
};

template <>
struct TaskFrame<void> : TaskFrameBase {
    void return_void() const noexcept {}
};

} // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using Result = T;

    struct promise_type : detail::TaskFrame<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };

    Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        std::swap(frame_, other.frame_);
        return *this;
    }
    ~Task() {
        if (frame_) frame_.destroy();
    }

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        frame_.promise().caller = caller;
        return detail::unlessDropped(frame_);
    }
    T await_resume() {
        if (frame_.promise().error) std::rethrow_exception(frame_.promise().error);
        if constexpr (!std::is_void_v<T>) return std::move(*frame_.promise().value);
    }

private:
    friend class TaskScope;
    explicit Task(std::coroutine_handle<promise_type> frame) : frame_(frame) {}

    std::coroutine_handle<promise_type> frame_;
};

/// Refers to a started task. Dropping the handle does not stop the task.
class TaskHandle {
public:
    TaskHandle() = default;

    /// Makes the pending await, and every later one, throw `Cancelled`. The task unwinds on a later turn.
    void cancel() const;
    /// From `start` until the task has ended, unwinding included.
    [[nodiscard]] bool isRunning() const;

private:
    friend class TaskScope;
    explicit TaskHandle(std::weak_ptr<detail::Fiber> fiber) : fiber_(std::move(fiber)) {}

    std::weak_ptr<detail::Fiber> fiber_;
};

/// Owns running tasks. Destroying it drops their frames: destructors run, but no further statement does
/// beyond the function that is running. Make it the **last member**, so that those destructors find the
/// rest of the owner intact. The owner may be destroyed from inside one of its own tasks.
///
/// Each operation takes a `Task` or a function that returns one; a lambda's captures live as long as its task.
class TaskScope {
public:
    TaskScope() = default;
    ~TaskScope() { dropAll(); }
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    /// Begins on a later turn of the event loop. An error other than `Cancelled` that escapes is logged.
    template <class Work>
    TaskHandle start(Work work) {
        return adopt(reportErrors(asTask(std::move(work))), Begin::later);
    }

    /// Runs up to its first suspension before it returns.
    template <class Work>
    TaskHandle startNow(Work work) {
        return adopt(reportErrors(asTask(std::move(work))), Begin::now);
    }

    /// Starts like `start`, and gives the outcome to any number of waiters; `Cancelled` if it is dropped.
    template <class Work>
    auto share(Work work, TaskHandle* handle = nullptr) {
        auto task = asTask(std::move(work));
        using T = typename decltype(task)::Result;
        Promise<T> outcome;
        const auto started = adopt(deliver(std::move(task), std::make_unique<Delivery<T>>(outcome)), Begin::later);
        if (handle) *handle = started;
        return outcome;
    }

    void cancelAll();
    void dropAll();
    [[nodiscard]] bool isIdle() const;

private:
    enum class Begin { now, later };

    template <class T>
    struct Delivery {
        explicit Delivery(Promise<T> promise) : outcome(std::move(promise)) {}
        ~Delivery() { outcome.reject(Cancelled()); }
        Promise<T> outcome;
    };

    template <class T>
    static Task<T> asTask(Task<T> task) {
        return task;
    }
    template <std::invocable Function>
    static auto asTask(Function function) -> decltype(function()) {
        co_return co_await function();
    }

    template <class T>
    static Task<> deliver(Task<T> task, std::unique_ptr<Delivery<T>> delivery) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                delivery->outcome.resolve();
            } else {
                delivery->outcome.resolve(co_await task);
            }
        } catch (...) {
            delivery->outcome.reject(std::current_exception());
        }
    }

    template <class T>
    static Task<> reportErrors(Task<T> task) {
        try {
            co_await task;
        } catch (...) {
            reportEscapedError();
        }
    }

    static void reportEscapedError();
    TaskHandle adopt(Task<> task, Begin begin);

    std::vector<std::shared_ptr<detail::Fiber>> fibers_;
};

/// Whether the task that is running has been cancelled.
[[nodiscard]] bool taskIsCancelled();
void throwIfCancelled();

/// Lets the event loop take a turn.
Task<> nextTurn();

/// Runs `task` to its end even if the caller is, or gets, cancelled: for a goodbye or a clean-up.
template <class T>
Task<T> uncancellable(Task<T> task) {
    const auto unshield = [](detail::Fiber* fiber) { fiber->unshield(); };
    const std::unique_ptr<detail::Fiber, decltype(unshield)> shielded(detail::Fiber::current());
    shielded->shield();
    co_return co_await task;
}

/// Runs the operation to its end, and gives the error that ended it, or null when it succeeded. `Cancelled`
/// passes through: the caller is being cancelled too.
Task<std::exception_ptr> failureOf(std::function<Task<>()> operation);

/// Runs the tasks side by side and gives their results in order. The first error in that order drops the rest.
template <class T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
    TaskScope scope;
    std::vector<Promise<T>> outcomes;
    outcomes.reserve(tasks.size());
    for (auto& task : tasks) outcomes.push_back(scope.share(std::move(task)));
    std::vector<T> results;
    results.reserve(outcomes.size());
    for (const auto& outcome : outcomes) results.push_back(co_await outcome);
    co_return results;
}

} // namespace zv
