#pragma once

#include "support/basics/wait.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace zv::test {

/// Collects what a callback on another thread reports, for the test's thread to wait for.
template <typename Entry>
class Journal {
public:
    void add(Entry entry) {
        const std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }

    [[nodiscard]] std::vector<Entry> entries() const {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

    [[nodiscard]] bool waitForCount(std::size_t count) const {
        return waitUntil([&] { return entries().size() >= count; });
    }

    /// Until the newest entry satisfies `condition`.
    template <typename Condition>
    [[nodiscard]] bool waitForLatest(Condition condition) const {
        return waitUntil([&] {
            const std::vector<Entry> all = entries();
            return !all.empty() && condition(all.back());
        });
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace zv::test
