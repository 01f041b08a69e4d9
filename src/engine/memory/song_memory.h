#pragma once

#include "engine/memory/journal.h"
#include "engine/memory/lock.h"
#include "engine/memory/store.h"

#include <atomic>
#include <memory>
#include <span>

namespace zv::memory {

/// A tick of the grid with what the producer sends along with it.
struct GridEvent {
    GridTick tick;
    std::int64_t epoch = 0;
    Index jump = 0; ///< Of the latest jump; 0 when there was none.
};

/// The store and the lock working together. It has no thread of its own: `zv_pmem` drives it.
class SongMemory {
public:
    /// Null when memory is short.
    [[nodiscard]] static std::unique_ptr<SongMemory> create(const zv_mem_par& parameters, zv_log* log);

    /// Network thread: takes effect at once, ahead of the event's turn on the memory thread.
    void noteTransport(const GridEvent& event, Index receivedUpTo);

    // Memory thread.
    void takeFrames(Index index, std::span<const Frame> frames);
    void takeGrid(const GridEvent& event);
    void reset();

    /// Lays waiting frames on the tape, passes on what the lock has confirmed, and writes the log.
    void settle();

    /// Audio thread.
    void fillGaps(Index index, std::span<Frame> block, std::span<const std::uint8_t> missing) noexcept;

    [[nodiscard]] const zv_mem& store() const { return *store_; }
    [[nodiscard]] const zv_ml& lock() const { return *lock_; }

private:
    SongMemory(std::unique_ptr<zv_mem> store, std::unique_ptr<zv_ml> lock, zv_log* log);

    void confirmLockedPass();
    [[nodiscard]] zv_mem_lk viewFor(Index index, std::span<const std::uint8_t> missing) const noexcept;

    std::unique_ptr<zv_mem> store_;
    std::unique_ptr<zv_ml> lock_;
    Journal journal_;

    std::atomic<bool> playing_{false};
    std::atomic<Index> stopIndex_{kNone}; ///< How far the stream had been received when the producer stopped.

    Index lastJump_ = 0;
    SegmentId confirmedPass_ = 0;
    Index confirmedHop_ = kNone;
};

} // namespace zv::memory
