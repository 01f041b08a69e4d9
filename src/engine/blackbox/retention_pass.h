#pragma once

/// One full pass of retention, and the deletions and alarms that belong to it. Blackbox thread.

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/levels.h"

#include <cstdint>
#include <optional>

namespace zv::blackbox {

/// What a pass has found so far.
struct RetentionPass {
    double now = 0;  ///< Monotonic seconds.
    double wall = 0; ///< Seconds since 1970.
    std::optional<SessionKey> liveSession;

    std::int64_t freeBytes = -1;
    std::int64_t floorBytes = 0;
    std::uint64_t openSegmentBytes = 0; ///< The allocated bytes of the segment being written and its sidecar.
    bool belowFloor = false;

    LevelTotals levels;
    int trims = 0;
    std::uint64_t usedBytes = 0;
    std::uint64_t unconfirmedBytes = 0;
    std::uint64_t clearableBytes = 0;
    bool anyTrimmable = false;
};

/// A segment's share of bytes for so many of its frames.
[[nodiscard]] std::uint64_t bytesFor(const zv_bbseg& segment, std::uint64_t frames);
[[nodiscard]] std::uint64_t unconfirmedBytesOf(const zv_bbseg& segment);

/// Deletes a segment that is confirmed whole, may go by levels, or has had no session for too long.
void deleteIfDue(zv_bb& box, zv_bbseg& segment, const RetentionPass& pass);

/// Deletes old segments without take marks, oldest first, until the blackbox is below its limit.
/// Returns whether it deleted any.
bool deleteOverLimit(zv_bb& box, RetentionPass& pass);

void reportOrphans(zv_bb& box, const RetentionPass& pass);
void reportHoursLeft(zv_bb& box, const RetentionPass& pass);
void updateFloorAlarm(zv_bb& box, const RetentionPass& pass);
void updateLimitAlarm(zv_bb& box, const RetentionPass& pass);

} // namespace zv::blackbox
