#include "engine/link/seal_timing.h"

#include "engine/util/format.h"

#include <algorithm>
#include <cinttypes>

namespace zv {

void SealTiming::add(Ticks duration) {
    ++count_;
    total_ += duration;
    longest_ = std::max(longest_, duration);
    ++buckets_[std::min<std::uint64_t>(ticksToMicroseconds(duration), buckets_.size() - 1)];
    if (ticksToMs(duration) > 1) ++aboveOneMs_;
}

std::string SealTiming::text() const {
    if (count_ == 0) return "нет кадров";
    return formatted("среднее %.2f мкс, 99,9 %% — %s мкс, худшее %.1f мкс, дольше 1 мс — %" PRIu64 " (кадров %" PRIu64
                     ")",
                     ticksToMs(total_) * 1000 / static_cast<double>(count_), percentileText().c_str(),
                     ticksToMs(longest_) * 1000, aboveOneMs_, count_);
}

std::string SealTiming::percentileText() const {
    const std::size_t last = buckets_.size() - 1;
    std::uint64_t counted = 0;
    for (std::size_t bucket = 0; bucket < last; ++bucket) {
        counted += buckets_[bucket];
        if (counted >= count_ - count_ / 1000) return formatted("до %zu", bucket + 1);
    }
    return formatted("больше %d", static_cast<int>(last));
}

} // namespace zv
