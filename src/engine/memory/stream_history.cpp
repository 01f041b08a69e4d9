#include "engine/memory/stream_history.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace zv::memory {

void EpochHistory::record(Index index, std::int64_t epoch) {
    const Change* last = changes_.newest();
    if (last == nullptr)
        changes_.add({index, epoch});
    else if (last->epoch != epoch)
        changes_.add({std::max(index, last->index), epoch});
}

std::int64_t EpochHistory::ep_at(Index index) const {
    std::int64_t epoch = changes_.empty() ? 0 : changes_.begin()->epoch;
    for (const Change& change : changes_) {
        if (change.index <= index) epoch = change.epoch;
    }
    return epoch;
}

void JumpHistory::record(Index jump, Index drained) {
    if (jump <= 0 || std::ranges::find(jumps_, jump) != jumps_.end()) return;
    const Index forgotten = *jumps_.begin();
    const bool forgetsTooEarly = jumps_.full() && forgotten >= drained;
    jumps_.add(jump);
    if (!forgetsTooEarly) return;

    const Index nextKnown = std::ranges::min(jumps_);
    const bool extend = discardTo_ > drained;
    discardFrom_ = extend ? std::min(discardFrom_, forgotten) : forgotten;
    discardTo_ = extend ? std::max(discardTo_, nextKnown) : nextKnown;
}

Index JumpHistory::nextBoundary(Index index, Index limit) const {
    const auto stopAt = [&](Index boundary) {
        if (boundary > index) limit = std::min(limit, boundary);
    };
    std::ranges::for_each(jumps_, stopAt);
    stopAt(discardFrom_);
    stopAt(discardTo_);
    return limit;
}

float GainHistory::record(SegmentId base, Index index, float gain) {
    constexpr float kLargest = 1000;
    constexpr float kSmallest = 0.001F;
    constexpr float kInaudibleDb = 0.05F;

    if (base == 0 || !(gain < kLargest)) return kLargest;
    if (gain <= kSmallest) return kSmallest;
    if (std::abs(20 * std::log10(gain)) <= kInaudibleDb) gain = 1;
    const Entry* last = entries_.newest();
    if (last == nullptr || last->base != base || last->index < index) entries_.add({base, index, gain});
    return gain;
}

float GainHistory::wgain_at(SegmentId base, Index index) const {
    float gain = 1;
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (const Entry& entry : entries_) {
        if (entry.base != base || std::abs(entry.index - index) > nearest) continue;
        nearest = std::abs(entry.index - index);
        gain = entry.gain;
    }
    return gain;
}

GridWatch::Verdict GridWatch::see(const GridTick& tick, std::int64_t toleranceFrames) {
    if (!tick.rolls()) {
        last_.reset();
        return Verdict::ignored;
    }
    if (last_ && last_->index == tick.index && last_->tick == tick.tick) return Verdict::ignored;
    const std::optional<GridTick> previous = std::exchange(last_, tick);
    if (!previous) {
        firstIndex_ = tick.index;
        return Verdict::follows;
    }
    if (tick.follows(*previous, previous->framesPerTick(), toleranceFrames)) return Verdict::follows;
    breakIndex_ = tick.index;
    return Verdict::breaks;
}

} // namespace zv::memory
