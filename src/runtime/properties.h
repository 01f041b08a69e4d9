#pragma once

/// Two more kinds of observable property for models. Both read like an `Observable`. Main thread only.

#include "runtime/observation.h"

namespace zv {

/// Anyone may read it; only `Owner` may change it.
template <class T, class Owner>
class Published : Observable<T> {
public:
    using Observable<T>::Observable;
    using Observable<T>::get;
    using Observable<T>::peek;
    using Observable<T>::operator();
    using Observable<T>::operator->;

private:
    friend Owner;
    using Observable<T>::set;
    using Observable<T>::edit;
    using Observable<T>::operator=;
};

/// Which assignments of a `Hooked` property its owner hears of.
enum class FollowUp { always, onChange };

/// Anyone may assign it, and its owner follows up inside the assignment: by storing a preference, say.
template <class T>
class Hooked {
public:
    Hooked(T initial, FollowUp when, std::function<void()> followUp)
        : value_(std::move(initial)), when_(when), followUp_(std::move(followUp)) {}

    [[nodiscard]] const T& get() const { return value_.get(); }
    [[nodiscard]] const T& peek() const { return value_.peek(); }
    [[nodiscard]] const T& operator()() const { return get(); }
    const T* operator->() const { return &get(); }

    void set(T value) {
        const bool changed = value_.set(std::move(value));
        if (changed || when_ == FollowUp::always) untracked(followUp_);
    }
    Hooked& operator=(T value) {
        set(std::move(value));
        return *this;
    }

private:
    Observable<T> value_;
    FollowUp when_;
    std::function<void()> followUp_;
};

} // namespace zv
