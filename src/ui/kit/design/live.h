#pragma once

// How a host hands values to a view: a constant, a getter over observable state, or a getter with a setter.

#include "runtime/observation.h"

#include <QString>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace zv {

/// A value that a view shows. Give it a constant, a property, or a function whose observable reads the view then
/// follows.
template <typename T>
class Live {
public:
    Live() : Live(T{}) {}

    template <typename Constant>
        requires(!std::invocable<Constant> && std::is_convertible_v<Constant, T>)
    Live(Constant&& constant) : get_([value = T(std::forward<Constant>(constant))] { return value; }) {}

    template <typename Getter>
        requires(!std::same_as<Getter, Live> && std::is_invocable_r_v<T, Getter> && std::copy_constructible<Getter>)
    Live(Getter getter) : get_(std::move(getter)) {}

    /// Follows a property, which has to outlive the view.
    Live(const Observable<T>& property) : get_([&property] { return property.get(); }) {}

    T operator()() const { return get_(); }

private:
    std::function<T()> get_;
};

/// A text that follows the model and the language: `[&] { return texts(K::leave); }`.
using LiveText = Live<QString>;

/// One field of a live record, such as one of a card's texts.
template <typename Record, typename Field>
Live<Field> fieldOf(const Live<Record>& record, Field Record::* field) {
    return [record, field] { return record().*field; };
}

/// A value that the host owns and a control edits. The control keeps no copy, so a write that the host
/// refuses or alters shows as such, and only a user's action ever calls `set`.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

/// Binds a control straight to a property, which has to outlive it.
template <typename T>
Binding<T> bindTo(Observable<T>& property) {
    return {[&property] { return property.get(); }, [&property](T value) { property.set(std::move(value)); }};
}

/// What a button does.
using Action = std::function<void()>;

/// Calls a host's callback, if there is one. The callback may destroy the view that stores it.
template <typename... Parameters, typename... Arguments>
void callHost(std::function<void(Parameters...)> callback, Arguments&&... arguments) {
    if (callback) callback(std::forward<Arguments>(arguments)...);
}

} // namespace zv
