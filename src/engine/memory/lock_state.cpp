#include "engine/memory/lock_state.h"

namespace zv::memory {

void LockHistory::publish(const zv_ml_state& state, bool continues) {
    latest_.store(state);
    if (!continues) ++stretch_;
    Entry entry{count_ + 1, stretch_, state};
    entry.state.passLag = kNone;
    entry.state.passId = 0;
    entry.state.gains.overall = 1;
    entry.state.tail = {};
    entries_[entry.number % entries_.size()].store(entry);
    ++count_;
}

zv_ml_state LockHistory::latest() const noexcept {
    constexpr int kAttempts = 4;
    return latest_.load(kAttempts).value_or(zv_ml_state());
}

std::optional<zv_ml_state> LockHistory::at(Index index) const noexcept {
    std::optional<std::uint64_t> stretch;
    for (std::uint64_t number = count_; number > 0; --number) {
        const std::optional<Entry> entry = entries_[number % entries_.size()].load(1);
        if (!entry || entry->number != number || stretch.value_or(entry->stretch) != entry->stretch) break;
        if (entry->state.hopIndex <= index) return entry->state;
        stretch = entry->stretch;
    }
    return std::nullopt;
}

} // namespace zv::memory
