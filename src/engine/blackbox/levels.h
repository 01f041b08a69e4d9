#pragma once

/// Retention by levels, for producers that send take marks. A frame may go when it is confirmed, when it lies
/// outside every take and newer such frames fill the ring budget, or when its session has been silent for too long.

#include "engine/blackbox/blackbox.h"

#include <cstdint>

namespace zv::blackbox {

/// Unconfirmed frames over all segments.
struct LevelTotals {
    std::uint64_t outsideFrames = 0;
    std::uint64_t takeFrames = 0;
    std::uint64_t soonOrphanedFrames = 0; ///< Of takes that become orphans within three days.
    double firstOrphanTime = 0;           ///< Wall-clock seconds; 0 when no take is on its way there.
};

/// Sets `byLevels`, `levels` and the frame counts of every segment.
LevelTotals tiers_pass(zv_bb& box, double wallSeconds);

} // namespace zv::blackbox
