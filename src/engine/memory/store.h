#pragma once

/// The store keeps the backing track by its place in the song. Live frames wait in a ring until the lock has settled
/// where they belong, then go to the tape; those of a pass that sound has not confirmed overwrite nothing and wait
/// in the pass buffer. Memory thread, except where a function says otherwise.

#include "engine/memory/recent.h"
#include "engine/memory/reel.h"
#include "engine/memory/run_writer.h"
#include "engine/memory/stream_history.h"
#include "engine/memory/stream_ring.h"
#include "engine/memory/substitution.h"
#include "engine/memory/tape_reader.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zv {
namespace memory {

using WhereFunction = std::function<std::optional<Location>(Index)>;

/// Everything about the stream that a reset forgets.
struct StreamState {
    /// A run in the pass buffer.
    struct Parked {
        Place place = 0;
        std::int64_t frames = 0;
        std::int64_t lag = 0;
        SegmentId segment = 0;
    };
    struct LastRun {
        SegmentId segment = 0;
        Index end = kNone;
        std::int64_t lag = 0;
    };

    Index drained = kNone; ///< The first index still in the live ring; none before the first block.
    Index liveEnd = kNone;

    EpochHistory epochs;
    JumpHistory jumps;
    GainHistory gains;
    GridWatch grid;
    Recent<GridTick, 64> pendingTicks; ///< They become anchors once their frames have a place.

    SegmentId lastPass = 0;
    Index lastPassStart = kNone;
    LastRun lastRun;

    Recent<Parked, 256> parked;
    bool newlyConfirmed = false;
};

} // namespace memory

struct zv_mem {
    explicit zv_mem(const zv_mem_par& parameters);

    memory::Reel reel;
    memory::RunWriter writer;
    memory::TapeReader reader;
    memory::Substitution substitution;

    memory::Counters bufferCounters;
    memory::Tape passBuffer;

    memory::StreamRing<memory::Frame> live;
    memory::StreamState stream;
    memory::WhereFunction where;
    std::vector<memory::Frame> seamFrames; ///< Scratch.
};

/// Null when the parameters make no sense or memory is short.
[[nodiscard]] std::unique_ptr<zv_mem> zv_mem_new(const zv_mem_par& parameters);

/// Forgets everything. A page limit that the RAM guard has lowered stays.
void zv_mem_clear(zv_mem& store);

void zv_mem_set_where(zv_mem& store, memory::WhereFunction where);

// The stream.

void zv_mem_live(zv_mem& store, memory::Index index, std::span<const memory::Frame> frames);

/// Lays the frames that have waited long enough on the tape, or all of them when `final`. Returns how many.
std::int64_t zv_mem_pump(zv_mem& store, bool final);

void zv_mem_grid(zv_mem& store, const memory::GridTick& tick);
void zv_mem_epoch(zv_mem& store, memory::Index index, std::int64_t epoch);
void zv_mem_jump(zv_mem& store, memory::Index index);

/// Network thread: the epoch that the audio thread may play from.
void zv_mem_epoch_rt(zv_mem& store, std::int64_t epoch);

// What the lock has found.

void zv_mem_seg_confirm(zv_mem& store, memory::SegmentId pass);

/// Also stitches the pass to the lineage of the tape that it matched at `index`.
void zv_mem_seg_confirm_at(zv_mem& store, memory::SegmentId pass, memory::Index index, std::int64_t lag);

/// Notes how much louder a pass is than the tape. Returns the gain as it is stored.
float zv_mem_wgain(zv_mem& store, memory::SegmentId pass, memory::Index index, float gain);

// The tape.

void zv_mem_put(zv_mem& store, memory::Place place, memory::SegmentId segment, std::span<const memory::Frame> frames);

/// Returns how many frames from `place` on could be read.
[[nodiscard]] std::int64_t zv_mem_read(zv_mem& store, memory::Place place, std::span<memory::Frame> out);

[[nodiscard]] std::optional<memory::Place> zv_mem_anchor(const zv_mem& store, std::int64_t tick);

/// Takes the oldest event of the substitution, if there is one.
[[nodiscard]] bool zv_mem_ev_pop(zv_mem& store, zv_mem_ev& out);

// Audio thread.

/// Fills the missing frames of a block in place. `missing` has a flag for each frame and for the look-ahead.
void zv_mem_rt(zv_mem& store, const zv_mem_lk& view, memory::Index index, std::span<memory::Frame> block,
               std::span<const std::uint8_t> missing) noexcept;

[[nodiscard]] bool zv_mem_lk_usable(const zv_mem& store, const zv_mem_lk& view, memory::Index index) noexcept;

// Any thread.

[[nodiscard]] std::uint32_t zv_mem_xf(const zv_mem& store) noexcept;
[[nodiscard]] bool zv_mem_fused(const zv_mem& store);
[[nodiscard]] std::uint64_t zv_mem_pages_now(const zv_mem& store);
[[nodiscard]] zv_mem_stat zv_mem_stat_get(const zv_mem& store);

} // namespace zv
