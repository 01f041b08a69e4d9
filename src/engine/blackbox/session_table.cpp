#include "engine/blackbox/session_table.h"

#include <algorithm>
#include <iterator>

namespace zv {

void SessionTable::append(const SessionEntry& entry) {
    const std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    ++revision_;
}

std::optional<std::uint64_t> SessionTable::endNewest(const std::atomic<std::uint64_t>& captureNext,
                                                     std::uint32_t cardEpoch) {
    const std::lock_guard lock(mutex_);
    if (entries_.empty() || !entries_.back().key().isSession() || entries_.back().cardEpoch != cardEpoch)
        return std::nullopt;
    // The writer reads the capture position before it looks for a new entry, and it copies the entries again once
    // the revision has moved. Raised before the frame is read, so the writer cannot have passed that frame unaware.
    ++revision_;
    const std::uint64_t end = captureNext.load();
    entries_.push_back({.takeStart = end, .cardEpoch = cardEpoch, .hasEpochAndD = false});
    return end;
}

void SessionTable::reanchorNewest(SessionKey key, std::uint64_t t0, std::uint64_t takeStart, std::int64_t deltaB) {
    const std::lock_guard lock(mutex_);
    if (entries_.empty() || entries_.back().key() != key) return;
    entries_.back().t0 = t0;
    entries_.back().takeStart = takeStart;
    entries_.back().deltaB = deltaB;
    ++revision_;
}

std::optional<SessionEntry> SessionTable::newest() const {
    const std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    return entries_.back();
}

bool SessionTable::holds(SessionKey key) const {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(entries_, [&](const SessionEntry& entry) { return entry.key() == key; });
}

void SessionTable::copyCardEpoch(std::uint32_t cardEpoch, std::vector<SessionEntry>& out) const {
    out.clear();
    const std::lock_guard lock(mutex_);
    std::ranges::copy_if(entries_, std::back_inserter(out),
                         [&](const SessionEntry& entry) { return entry.cardEpoch == cardEpoch; });
}

} // namespace zv
