#pragma once

/// The blackbox: a lossless copy of everything the card captures, kept on disk until the producer has it.
///
/// The engine start calls `zv_bb_init`, sets the folders and `settings`, and scans. From then on the blackbox thread
/// owns the record and each turn calls `zv_bb_step`, `zv_bb_disk_tick`, `zv_bb_away_tick`, `zv_bb_ret_tick`,
/// `zv_bb_inv_step`, `zv_bb_resend_serve` and, every 10 s, `zv_bb_write_json`, then waits in `zv_bb_rest`. `now` is in
/// monotonic seconds.

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/folders.h"
#include "engine/blackbox/inventory_queue.h"
#include "engine/blackbox/resend_queue.h"
#include "engine/blackbox/segment.h"
#include "engine/blackbox/state.h"
#include "engine/blackbox/system_hooks.h"
#include "engine/blackbox/take_marks.h"
#include "engine/blackbox/take_record.h"
#include "engine/util/log.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

namespace zv {

struct zv_bb {
    TakeRecord* take = nullptr;
    zv_log* log = nullptr;
    std::string baseName; ///< Begins the name of every segment of this run.

    blackbox::Settings settings;
    blackbox::Folders folders;
    /// Every read and write of samples, so that a disk that hangs holds the thread up for a bounded time only.
    mutable blackbox::DiskCalls calls;
    blackbox::Writer writer;
    blackbox::DiskWatch disk;
    blackbox::Sidecars sidecars;
    blackbox::CopyCheck copies;
    blackbox::MarkStore marks;
    blackbox::Retention retention;
    blackbox::Totals totals;

    /// Every closed or found segment. Records stay for the whole run, and keep their address when others are added.
    std::deque<zv_bbseg> inventory;

    [[nodiscard]] double seconds(std::uint64_t frames) const {
        return static_cast<double>(frames) / (take->sampleRate != 0 ? take->sampleRate : 48'000);
    }

    /// How long a recording `freeBytes` would hold; 0 when they are unknown.
    [[nodiscard]] double recordingSeconds(std::int64_t freeBytes) const {
        return freeBytes > 0 ? seconds(static_cast<std::uint64_t>(freeBytes) / blackbox::kFrameBytes) : 0;
    }
};

/// Prepares a new record and creates its folder. Returns 0, or -1 when the folder could not be created.
int zv_bb_init(zv_bb& box, TakeRecord& take, const std::string& folder, const std::string& baseName, zv_log* log);

/// How a step makes the last write of what the ring holds.
enum class LastWrite {
    awaited, ///< As every other: the step returns once the disk has answered.
    /// Handed over, and its answer taken by the next step, so that the turn waits only once: made by the disk's thread,
    /// or by the turn's own after the step where the calls ask for that (`DiskCalls::makeHandedOver`).
    handedOver,
};

/// Moves what the capture ring holds to disk, first taking the answer of the write that the step before handed over.
/// Returns the frames that it counts as written, or -1: wait half a second, then call again.
std::int64_t zv_bb_step(zv_bb& box, LastWrite last = LastWrite::awaited);

/// Sleeps between turns, hearing meanwhile whether anything changed along the open segment's name, which the next
/// step would otherwise have to look at itself.
void zv_bb_rest(zv_bb& box, double milliseconds);

/// Rewrites the sidecar of the segment being written.
void zv_bb_write_json(zv_bb& box);

/// Watches the free space, asking the system at most every 10 s. Returns the free bytes, or -1 when unknown.
std::int64_t zv_bb_disk_tick(zv_bb& box, double now);

/// Applies the queued acknowledgements and take marks and, when a pass is due, deletes and trims what may go.
void zv_bb_ret_tick(zv_bb& box, double now);

void zv_bb_ack(zv_bb& box, const zv_tagset& ack);

/// Replaces a partly confirmed segment by verified remnants.
/// Returns 1 when it did, 0 when the segment is no candidate now, -1 when the attempt failed.
int zv_bb_trim(zv_bb& box, std::size_t inventoryIndex, double now);

/// Hashes at most one piece of the unconfirmed takes of finished sessions. Does nothing without a queue.
void zv_bb_inv_step(zv_bb& box, zv_binv_tx* queue, double now);

/// Serves up to 256 pieces of the queued resend requests.
void zv_bb_resend_serve(zv_bb& box, zv_rsv& queue, double now);

/// Copies up to `frames` (at most 1,024) stereo frames of a session from `firstTag` on, from the segment files or
/// else from the capture ring. Returns how many, or one of the other results that `zv_rsv_done` describes.
std::int64_t zv_bb_read_tags(zv_bb& box, SessionKey key, std::uint64_t firstTag, std::uint32_t frames,
                             std::span<float> samples, bool& fromRing);

/// Any thread: asks the next retention step to free everything that is confirmed.
void zv_bb_clear_req(zv_bb& box);

/// Any thread: below 0 the limit is automatic, 0 is no limit.
void zv_bb_set_limit(zv_bb& box, double gigabytes);

/// After the blackbox thread has stopped: writes what remains, closes the segment and logs the run's summaries.
void zv_bb_close(zv_bb& box);

} // namespace zv
