#pragma once

/// Observable state and the functions that follow it. Main thread only.
///
/// `observe` runs a function, records which properties it read (through derived getters too), and runs it
/// again after one of them changed: on the next turn of the event loop, once for any number of changes.

#include <QObject>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace zv {

class Observer;

/// Something that can be read and can change. `Observable` has one; state kept in another form uses one directly.
class ChangeSource {
public:
    ChangeSource() = default;
    ~ChangeSource();
    ChangeSource(const ChangeSource&) = delete;
    ChangeSource& operator=(const ChangeSource&) = delete;

    /// Makes the observer that is running, if any, depend on this.
    void noteRead() const;
    /// Schedules every observer that depends on this.
    void notify();

private:
    friend class Observer;
    mutable std::unordered_set<Observer*> observers_;
};

namespace detail {

/// Containers declare `==` whatever they hold, so look at their elements too.
template <class T>
constexpr bool isComparable() {
    if constexpr (!std::equality_comparable<T>) {
        return false;
    } else if constexpr (requires { typename T::mapped_type; }) {
        return isComparable<typename T::mapped_type>();
    } else if constexpr (requires { requires !std::same_as<typename T::value_type, T>; }) {
        return isComparable<typename T::value_type>();
    } else {
        return true;
    }
}

} // namespace detail

/// A property whose readers are tracked. Read it with `get()`, `property()` or `property->member`.
template <class T>
class Observable {
public:
    Observable() = default;
    Observable(T initial) : value_(std::move(initial)) {}

    [[nodiscard]] const T& get() const {
        source_.noteRead();
        return value_;
    }
    [[nodiscard]] const T& operator()() const { return get(); }
    const T* operator->() const { return &get(); }

    /// Reads without becoming a dependency.
    [[nodiscard]] const T& peek() const { return value_; }

    /// An equal value is silent; a type without `==` always notifies. Returns whether it notified.
    bool set(T value) {
        if constexpr (detail::isComparable<T>()) {
            if (value_ == value) return false;
        }
        value_ = std::move(value);
        source_.notify();
        return true;
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // Volatile, so that it is no candidate for `property = {}`.
    Observable& operator=(const volatile Observable&) = delete;

    /// For changing the value in place, at once: `list.edit().push_back(x)`. Always notifies.
    [[nodiscard]] T& edit() {
        source_.notify();
        return value_;
    }

private:
    T value_{};
    ChangeSource source_;
};

/// Follows a function for as long as it lives. The function may destroy its own `Observation`.
class Observation {
public:
    Observation() = default;
    /// Runs `body` now, and again after each change to what it read.
    explicit Observation(std::function<void()> body);
    ~Observation();
    Observation(Observation&&) noexcept = default;
    Observation& operator=(Observation&& other) noexcept;

    void stop();

private:
    std::shared_ptr<Observer> observer_;
};

/// Runs `body` now, and again after each change to what it read, until `owner` is destroyed.
void observe(QObject* owner, std::function<void()> body);

/// Runs `body` so that what it reads is no dependency of the observer that called it.
void untracked(const std::function<void()>& body);

/// A body that calls `onChange(value)` whenever `read()` gives a new value, but not for the first one.
/// What `onChange` reads is not tracked.
template <class Read, class OnChange>
[[nodiscard]] std::function<void()> whenChanged(Read read, OnChange onChange) {
    using Value = std::decay_t<std::invoke_result_t<Read&>>;
    return [read, onChange, last = std::optional<Value>()]() mutable {
        const Value value = read();
        const bool changed = last.has_value() && !(*last == value);
        last.emplace(value);
        if (changed) untracked([&] { onChange(value); });
    };
}

template <class Read, class OnChange>
void observeChange(QObject* owner, Read read, OnChange onChange) {
    observe(owner, whenChanged(std::move(read), std::move(onChange)));
}

/// Runs the pending observers now, and those that they make pending. For tests and screenshots.
void settle();

} // namespace zv
