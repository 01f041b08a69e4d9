#include "engine/memory/segments.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zv::memory {
namespace {

constexpr SegmentId kInnerBit = 0x40000000;
constexpr int kReadAttempts = 4;

/// Lags this close are the same alignment.
constexpr std::int64_t kSameLagFrames = 2;

} // namespace

std::size_t Segments::slotOf(SegmentId id) noexcept {
    return id % kIdsPerKind + ((id & kInnerBit) != 0 ? kIdsPerKind : 0);
}

std::optional<Segments::Slot> Segments::find(SegmentId id) const noexcept {
    const std::optional<Slot> slot = slots_[slotOf(id)].load(kReadAttempts);
    return id != 0 && slot && slot->id == id ? slot : std::nullopt;
}

SegmentId Segments::iseg_of(SegmentId base, std::int64_t epoch) {
    if (base != current_.base) {
        current_ = {base, base, epoch};
    } else if (epoch != current_.epoch) {
        current_ = {base, kInnerBit | ++innerCount_ % kInnerBit, epoch};
        inners_[current_.id % kIdsPerKind].set({current_.id, base});
    }
    return current_.id;
}

void Segments::seg_reg(SegmentId id, std::int64_t lag, std::int64_t epoch, bool trusted) {
    if (id == 0 || id == last_.id) return;
    const std::int64_t lagChange = std::abs(lag - last_.lag);
    const bool samePass = last_.id != 0 && lagChange <= passTolerance_;
    const bool continuesLast = samePass && lagChange <= kSameLagFrames;
    const Lineage lineage = adoptPendingLineage(id, continuesLast ? last_.lineage : drawLineage(), continuesLast);

    last_ = {id, samePass ? last_.pass : last_.pass + 1, lag, epoch, lineage, trusted || seg_capt_i(id)};
    slots_[slotOf(id)].store(last_);
    passes_[last_.pass % kPasses].store({last_.pass, lag});
}

Lineage Segments::drawLineage() {
    if (++lineageCount_ == kNotRegistered) lineageCount_ = 1;
    return lineageCount_;
}

Lineage Segments::adoptPendingLineage(SegmentId id, Lineage own, bool continuesLast) {
    const SegmentId base = baseOf(id);
    PendingLineage& pending = pending_[base % kIdsPerKind];
    if (base == 0 || pending.base != base) return own;
    const Lineage stitched = std::exchange(pending, {}).lineage;
    if (stitched == own) return own;
    if (continuesLast)
        lin_recolor(own, stitched);
    else
        ++counters_.lineageChanges;
    return stitched;
}

void Segments::lin_recolor(Lineage from, Lineage to) {
    for (SeqLock<Slot>& stored : slots_) {
        Slot slot = *stored.load(1);
        if (std::exchange(slot.lineage, to) == from) stored.store(slot);
    }
    for (PendingLineage& pending : pending_) {
        if (pending.lineage == from) pending.lineage = to;
    }
    if (last_.lineage == from) last_.lineage = to;
    anchors_.recolor(from, to);
    ++counters_.lineageChanges;
}

void Segments::confirm(SegmentId base) {
    confirmed_[base % kIdsPerKind].set(base);
    std::optional<Slot> slot = find(current_.base == base ? current_.id : base);
    if (slot && !std::exchange(slot->trusted, true)) slots_[slotOf(slot->id)].store(*slot);
}

bool Segments::isHeadedFor(SegmentId base, Lineage lineage) const {
    if (const Lineage own = lin_of(base); isKnown(own)) return own == lineage;
    const PendingLineage& pending = pending_[base % kIdsPerKind];
    return pending.base == base && pending.lineage == lineage;
}

bool Segments::join(SegmentId base, Lineage lineage) {
    const Lineage own = lin_of(base);
    if (!isKnown(own)) {
        pending_[base % kIdsPerKind] = {base, lineage};
    } else if (own != lineage) {
        if (contradict(own, lineage)) return false;
        lin_recolor(own, lineage);
    }
    return true;
}

/// One pass cannot have been aligned in two ways and be right both times. The lags of `first` are gathered by pass,
/// and each segment of `second` is held against the range of its pass: two looks at the slots, and nothing allocated.
bool Segments::contradict(Lineage first, Lineage second) {
    std::vector<PassLags>& byPass = passLags_;
    byPass.clear();
    for (const SeqLock<Slot>& stored : slots_) {
        const Slot slot = *stored.load(1);
        if (slot.lineage == first) byPass.push_back({slot.pass, slot.lag, slot.lag});
    }
    std::ranges::sort(byPass, {}, &PassLags::pass);
    std::size_t passes = 0;
    for (const PassLags& lags : byPass) {
        if (passes > 0 && byPass[passes - 1].pass == lags.pass) {
            byPass[passes - 1].lowest = std::min(byPass[passes - 1].lowest, lags.lowest);
            byPass[passes - 1].highest = std::max(byPass[passes - 1].highest, lags.highest);
        } else {
            byPass[passes++] = lags;
        }
    }
    byPass.resize(passes);
    return std::ranges::any_of(slots_, [&](const SeqLock<Slot>& stored) {
        const Slot other = *stored.load(1);
        if (other.lineage != second) return false;
        const auto range = std::ranges::lower_bound(byPass, other.pass, {}, &PassLags::pass);
        return range != byPass.end() && range->pass == other.pass &&
               (other.lag - range->lowest > kSameLagFrames || range->highest - other.lag > kSameLagFrames);
    });
}

void Segments::clear() {
    for (auto& slot : slots_) slot.store({});
    for (auto& pass : passes_) pass.store({});
    for (auto& inner : inners_) inner.set({});
    for (auto& confirmed : confirmed_) confirmed.set(0);
    pending_.fill({});
    current_ = {};
    last_ = {};
    innerCount_ = lineageCount_ = 0;
}

SegmentId Segments::baseOf(SegmentId id) const noexcept {
    if ((id & kInnerBit) == 0) return id;
    const Inner inner = inners_[id % kIdsPerKind].get();
    return inner.id == id ? inner.base : 0;
}

bool Segments::seg_capt_i(SegmentId id) const noexcept {
    const SegmentId base = baseOf(id);
    return base != 0 && confirmed_[base % kIdsPerKind].get() == base;
}

bool Segments::seg_trusted(SegmentId id) const noexcept {
    if (const std::optional<Slot> slot = find(id)) return slot->trusted || seg_capt_i(id);
    return lin_of(id) == kNotRegistered;
}

bool Segments::isOfEpoch(SegmentId id, std::int64_t epoch) const noexcept {
    const std::optional<Slot> slot = find(id);
    return slot && slot->epoch == epoch;
}

std::int64_t Segments::seg_err(SegmentId id) const noexcept {
    const std::optional<Slot> slot = find(id);
    if (!slot) return 0;
    const std::optional<Pass> pass = passes_[slot->pass % kPasses].load(kReadAttempts);
    return pass && pass->number == slot->pass ? slot->lag - pass->lag : 0;
}

Lineage Segments::lin_of(SegmentId id) const noexcept {
    const std::optional<Slot> slot = slots_[slotOf(id)].load(kReadAttempts);
    if (!slot || id == 0) return 0;
    if (slot->id == id) return slot->lineage;
    return slot->id == 0 || static_cast<std::int32_t>(slot->id - id) < 0 ? kNotRegistered : 0;
}

bool Segments::same_lin(SegmentId first, SegmentId second) const noexcept {
    if (first == second) return true;
    const Lineage lineage = lin_of(first);
    return lineage != 0 && lineage == lin_of(second);
}

bool Segments::same_pass(SegmentId first, SegmentId second) const noexcept {
    const std::optional<Slot> one = find(first);
    const std::optional<Slot> other = find(second);
    return first == second || (one && other && one->pass == other->pass);
}

} // namespace zv::memory
