#include "engine/memory/song_memory.h"

#include <functional>
#include <utility>

namespace zv::memory {
namespace {

zv_mem_lk viewOf(const zv_ml_state& state, bool playing) {
    return {.level = state.level,
            .lag = state.lag,
            .hopIndex = state.hopIndex,
            .correlation = state.correlation,
            .playing = playing,
            .gains = state.gainsValid ? std::optional(state.gains.bands) : std::nullopt};
}

} // namespace

std::unique_ptr<SongMemory> SongMemory::create(const zv_mem_par& parameters, zv_log* log) {
    std::unique_ptr<zv_mem> store = zv_mem_new(parameters);
    if (!store) return nullptr;
    const auto zv_mem_read_cb = [&store = *store](Place place, std::span<Frame> out) {
        return zv_mem_read(store, place, out);
    };
    const auto anchorOf = [&store = *store](std::int64_t tick) { return zv_mem_anchor(store, tick); };
    std::unique_ptr<zv_ml> lock = zv_ml_new(zv_ml_par_default(parameters.rate), zv_mem_read_cb, anchorOf);
    if (!lock) return nullptr;
    zv_mem_set_where(*store, [&lock = *lock](Index index) { return zv_ml_where(lock, index); });
    return std::unique_ptr<SongMemory>(new SongMemory(std::move(store), std::move(lock), log));
}

SongMemory::SongMemory(std::unique_ptr<zv_mem> store, std::unique_ptr<zv_ml> lock, zv_log* log)
    : store_(std::move(store)), lock_(std::move(lock)), journal_(log, *store_, *lock_) {}

void SongMemory::noteTransport(const GridEvent& event, Index receivedUpTo) {
    zv_mem_epoch_rt(*store_, event.epoch);
    if (playing_ && !event.tick.playing) stopIndex_ = receivedUpTo;
    playing_ = event.tick.playing;
}

void SongMemory::takeFrames(Index index, std::span<const Frame> frames) {
    zv_ml_feed(*lock_, index, frames);
    zv_mem_live(*store_, index, frames);
}

void SongMemory::takeGrid(const GridEvent& event) {
    const GridTick& tick = event.tick;
    zv_mem_jump(*store_, event.jump);
    if (event.jump > 0 && std::exchange(lastJump_, event.jump) != event.jump) {
        zv_ml_jump(*lock_, event.jump);
        journal_.reportJump(event.jump);
    }
    zv_ml_grid(*lock_, tick);
    if (tick.playing && tick.index >= 0) zv_mem_epoch(*store_, tick.index, event.epoch);
    zv_mem_grid(*store_, tick);
    if (!tick.playing) {
        journal_.reportStop(stopIndex_);
        zv_mem_pump(*store_, true);
    }
}

void SongMemory::reset() {
    zv_mem_clear(*store_);
    zv_ml_reset(*lock_);
    lastJump_ = 0;
    confirmedPass_ = 0;
}

void SongMemory::settle() {
    zv_mem_pump(*store_, false);
    confirmLockedPass();
    journal_.reportNews();
}

void SongMemory::confirmLockedPass() {
    const zv_ml_state state = zv_ml_get(*lock_);
    if (state.level < 1 || state.lag != state.passLag || state.passId == 0) return;
    if (state.passId == confirmedPass_ && state.hopIndex == confirmedHop_) return;
    confirmedPass_ = state.passId;
    confirmedHop_ = state.hopIndex;
    zv_mem_seg_confirm_at(*store_, state.passId, state.hopIndex, state.lag);
    if (state.gainsValid) zv_mem_wgain(*store_, state.passId, state.hopIndex, state.gains.overall);
}

void SongMemory::fillGaps(Index index, std::span<Frame> block, std::span<const std::uint8_t> missing) noexcept {
    zv_mem_rt(*store_, viewFor(index, missing), index, block, missing);
}

zv_mem_lk SongMemory::viewFor(Index index, std::span<const std::uint8_t> missing) const noexcept {
    const zv_ml_state state = zv_ml_get(*lock_);
    const bool playing = playing_;
    zv_mem_lk view = viewOf(state, playing);

    // The lock may have seen the gap already, and lost its level over it: ask how things stood where the gap begins.
    if (const auto gap = std::ranges::find_if(missing, std::identity()); gap != missing.end()) {
        const Index gapIndex = index + (gap - missing.begin());
        const std::optional<zv_ml_state> then = zv_ml_get_at(*lock_, gapIndex);
        if (then && zv_mem_lk_usable(*store_, viewOf(*then, playing), gapIndex)) view = viewOf(*then, playing);
    }

    const PassTail& tail = state.tail;
    if (tail.level > 0 && (!playing || (tail.held && index < tail.validUntil)))
        return {tail.level, tail.lag, tail.confirmedUntil, tail.correlation, false, view.gains, tail.validUntil};
    if (!playing && state.phase == LockPhase::lock) view.stopIndex = stopIndex_;
    return view;
}

} // namespace zv::memory
