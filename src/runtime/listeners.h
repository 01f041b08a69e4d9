#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zv {

/// Clears a stored callback and then calls it, if there was one; so it runs once, and may replace itself.
template <class Callback, class... Arguments>
void callOnce(Callback& callback, Arguments&&... arguments) {
    if (const auto taken = std::exchange(callback, nullptr)) taken(std::forward<Arguments>(arguments)...);
}

/// Keeps a listener registered for as long as it is held.
using Subscription = std::shared_ptr<const void>;

/// An explicit observer list, called synchronously in the order of adding. One thread only.
/// A listener may add or drop listeners, and may destroy the list's owner.
template <class... Arguments>
class Listeners {
public:
    using Listener = std::function<void(Arguments...)>;

    [[nodiscard]] Subscription add(Listener listener) {
        std::erase_if(listeners_, [](const auto& entry) { return entry.expired(); });
        const auto entry = std::make_shared<const Listener>(std::move(listener));
        listeners_.push_back(entry);
        return entry;
    }

    void notify(Arguments... arguments) const {
        const auto snapshot = listeners_;
        for (const auto& entry : snapshot) {
            if (const auto listener = entry.lock()) (*listener)(arguments...);
        }
    }

private:
    std::vector<std::weak_ptr<const Listener>> listeners_;
};

} // namespace zv
