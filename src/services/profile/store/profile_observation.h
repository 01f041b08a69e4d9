#pragma once

/// The two ways to hear of changes to a kind of record. Main thread only.

#include "runtime/listeners.h"
#include "runtime/task.h"
#include "services/profile/store/profile_record.h"

#include <deque>
#include <functional>
#include <utility>

namespace zv {

using ProfileObserver = std::function<void(const ZVProfileChange&)>;

/// Keeps an observer registered while it lives. It may outlive the store.
class [[nodiscard]] ZVProfileObservation {
public:
    ZVProfileObservation() = default;
    explicit ZVProfileObservation(Subscription subscription) : subscription_(std::move(subscription)) {}

    void cancel() { subscription_.reset(); }

private:
    Subscription subscription_;
};

/// Buffers every change since it was made, for a task that takes them one by one.
class ProfileChangeStream {
public:
    explicit ProfileChangeStream(Listeners<const ZVProfileChange&>& source)
        : observation_(source.add([this](const ZVProfileChange& change) {
              buffer_.push_back(change);
              std::exchange(arrival_, {}).resolve();
          })) {}
    ProfileChangeStream(const ProfileChangeStream&) = delete;
    ProfileChangeStream& operator=(const ProfileChangeStream&) = delete;

    Task<ZVProfileChange> next() {
        while (buffer_.empty()) co_await arrival_;
        const ZVProfileChange change = buffer_.front();
        buffer_.pop_front();
        co_return change;
    }

private:
    std::deque<ZVProfileChange> buffer_;
    Promise<> arrival_;
    ZVProfileObservation observation_;
};

} // namespace zv
