#include "engine/session/core/minus_gap_log.h"

#include "engine/util/cycle_code.h"

#include <algorithm>

namespace zv::core {

ZV_CYCLE_CODE void MinusGapLog::notePlayed() noexcept {
    if (open_.empty()) return;
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    ring_[written % kCapacity].from.store(open_.from, std::memory_order_relaxed);
    ring_[written % kCapacity].to.store(open_.to, std::memory_order_relaxed);
    written_.store(written + 1, std::memory_order_release);
    open_ = {};
}

ZV_CYCLE_CODE void MinusGapLog::noteMissing(zv_range indices) noexcept {
    if (open_.to != indices.from) notePlayed();
    if (open_.empty()) open_.from = indices.from;
    open_.to = indices.to;
}

ZV_CYCLE_CODE void MinusGapLog::endBlock(std::uint64_t endIndex) noexcept {
    frontier_.store(static_cast<std::int64_t>(open_.empty() ? endIndex : open_.from), std::memory_order_release);
}

ZV_CYCLE_CODE void MinusGapLog::notePlaybackStopped() noexcept {
    if (open_.empty()) return;
    const std::uint64_t end = open_.to;
    notePlayed();
    endBlock(end);
}

MinusGapLog::Report MinusGapLog::takeReport() noexcept {
    Report report{.frontier = frontier_.load(std::memory_order_acquire)};
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    if (written - read_ > kCapacity) {
        read_ = written;
        return {.frontier = kOverflowed};
    }
    for (; read_ < written; ++read_) {
        const zv_range gap{ring_[read_ % kCapacity].from, ring_[read_ % kCapacity].to};
        if (report.listedCount < report.listed.size()) {
            report.listed[report.listedCount++] = gap;
            continue;
        }
        if (report.furtherCount++ == 0) report.furtherSpan.from = gap.from;
        report.furtherFrames += gap.length();
        report.furtherSpan.to = std::max(report.furtherSpan.to, gap.to);
    }
    return report;
}

} // namespace zv::core
