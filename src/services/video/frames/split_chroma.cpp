#include "services/video/frames/split_chroma.h"

#include <algorithm>
#include <atomic>

namespace zv {

std::shared_ptr<std::vector<std::uint8_t>> PlaneShelf::take(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    std::erase_if(planes_, [&](const auto& plane) { return plane->size() != bytes; });
    // Only this shelf hands the planes out, so one that it alone holds stays free while the lock is held.
    const auto free = std::ranges::find_if(planes_, [](const auto& plane) { return plane.use_count() == 1; });
    if (free != planes_.end()) {
        // The count is read without ordering; this orders the last reader's use before the caller's writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *free;
    }
    auto plane = std::make_shared<std::vector<std::uint8_t>>(bytes);
    if (planes_.size() < kept_) planes_.push_back(plane);
    return plane;
}

} // namespace zv
