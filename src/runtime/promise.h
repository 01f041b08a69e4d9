#pragma once

#include "runtime/fiber.h"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zv {

/// One result that arrives later, for any number of tasks to `co_await`. This is how a callback or a
/// signal meets a task. Copies share the result; the first `resolve` or `reject` wins. One thread only.
///
/// Waiters go on at a later turn of the event loop, never inside `resolve`. Cancelling one waiter leaves
/// the others, and the work behind the promise, alone.
template <class T = void>
class Promise {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<detail::Fiber*> waiters;

        [[nodiscard]] bool isSettled() const { return value.has_value() || error != nullptr; }
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Awaiter(const Awaiter&) = delete;
        ~Awaiter() { std::erase(state_->waiters, fiber_); }

        [[nodiscard]] bool await_ready() const {
            return !fiber_->isDropped() && (fiber_->isCancelled() || state_->isSettled());
        }
        void await_suspend(std::coroutine_handle<> frame) {
            fiber_->park(frame);
            state_->waiters.push_back(fiber_);
        }
        T await_resume() {
            if (fiber_->isCancelled()) throw Cancelled();
            if (state_->error) std::rethrow_exception(state_->error);
            if constexpr (std::is_void_v<T>) {
                return;
            } else if constexpr (std::is_copy_constructible_v<T>) {
                return *state_->value;
            } else {
                return std::move(*state_->value); // a value that cannot be copied has one waiter
            }
        }

    private:
        std::shared_ptr<State> state_;
        detail::Fiber* fiber_ = detail::Fiber::current();
    };

public:
    void resolve(Value value) const {
        if (isSettled()) return;
        state_->value.emplace(std::move(value));
        wakeWaiters();
    }
    void resolve() const
        requires std::is_void_v<T>
    {
        resolve(Value());
    }

    /// Takes an error to throw, or an `std::exception_ptr`.
    template <class Error>
    void reject(Error error) const {
        if (isSettled()) return;
        if constexpr (std::is_same_v<Error, std::exception_ptr>) {
            state_->error = std::move(error);
        } else {
            state_->error = std::make_exception_ptr(std::move(error));
        }
        wakeWaiters();
    }

    [[nodiscard]] bool isSettled() const { return state_->isSettled(); }
    [[nodiscard]] bool operator==(const Promise&) const = default;

    Awaiter operator co_await() const { return Awaiter(state_); }

private:
    void wakeWaiters() const {
        for (detail::Fiber* waiter : std::exchange(state_->waiters, {})) waiter->wake();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zv
