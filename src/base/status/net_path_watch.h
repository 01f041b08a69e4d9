#pragma once

#include "os/network_watch.h"

#include <mutex>
#include <optional>

namespace zv {

/// Tells whether the machine has a usable way out to the network at all. Any thread.
class ZVNetPathWatch {
public:
    /// Absent until the system has first reported.
    [[nodiscard]] std::optional<bool> up() const {
        const std::scoped_lock lock(mutex_);
        return up_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<bool> up_;
    os::NetworkWatch monitor_{[this](const os::NetworkPath& path) {
        const std::scoped_lock lock(mutex_);
        up_ = path.usable;
    }};
};

} // namespace zv
