#include "ui/kit/meters/live_listener.h"

#include <algorithm>

namespace zv {

void ZVListeners::add(ZVLiveListener& listener) {
    remove(listener);
    items_.push_back(listener.self_);
}

void ZVListeners::remove(const ZVLiveListener& listener) {
    std::erase_if(items_, [&](const auto& item) { return item.expired() || item.lock() == listener.self_; });
}

void ZVListeners::notify() const {
    const auto round = items_;
    for (const auto& item : round) {
        if (const auto listener = item.lock()) (*listener)->liveChanged();
    }
}

int ZVListeners::count() const {
    return static_cast<int>(std::ranges::count_if(items_, [](const auto& item) { return !item.expired(); }));
}

} // namespace zv
