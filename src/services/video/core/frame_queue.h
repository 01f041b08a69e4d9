#pragma once

/// A bounded queue of frames in the order of their time stamps. Dropping an entry releases its frame.

#include <algorithm>
#include <cstdint>
#include <deque>

namespace zv {

template <class Frame>
struct zvv_fq {
    struct Entry {
        double time;
        Frame frame;
    };

    std::size_t cap;
    std::deque<Entry> entries;
    std::uint64_t pushed = 0;
    std::uint64_t released = 0;
    std::uint64_t overflow = 0;

    void dropOldest() {
        entries.pop_front();
        ++released;
    }
};

template <class Frame>
[[nodiscard]] zvv_fq<Frame> zvv_fq_init(std::size_t capacity) {
    return {.cap = std::max<std::size_t>(capacity, 2)};
}

template <class Frame>
void zvv_fq_push(zvv_fq<Frame>& queue, Frame frame, double time) {
    if (queue.entries.size() == queue.cap) {
        queue.dropOldest();
        ++queue.overflow;
    }
    queue.entries.push_back({time, std::move(frame)});
    ++queue.pushed;
}

/// The newest entry that is `delay` old, or no later than a `floor` that is not negative; null when there is none.
template <class Frame>
[[nodiscard]] const typename zvv_fq<Frame>::Entry* zvv_fq_pick(const zvv_fq<Frame>& queue, double now, double delay,
                                                               double floor) {
    const double wanted = floor >= 0 ? std::max(floor, now - delay) : now - delay;
    const auto found = std::find_if(queue.entries.rbegin(), queue.entries.rend(),
                                    [wanted](const auto& entry) { return entry.time <= wanted; });
    return found == queue.entries.rend() ? nullptr : &*found;
}

/// Keeps the newest entry at or before `time`, and all after it.
template <class Frame>
void zvv_fq_trim(zvv_fq<Frame>& queue, double time) {
    while (queue.entries.size() > 1 && queue.entries[1].time <= time) queue.dropOldest();
}

template <class Frame>
[[nodiscard]] std::size_t zvv_fq_count(const zvv_fq<Frame>& queue) {
    return queue.entries.size();
}

template <class Frame>
void zvv_fq_clear(zvv_fq<Frame>& queue) {
    while (!queue.entries.empty()) queue.dropOldest();
}

} // namespace zv
