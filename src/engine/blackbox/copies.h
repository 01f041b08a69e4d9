#pragma once

/// Segments that hold nothing but what another one holds. Blackbox thread, and the engine's start before it.

#include "engine/blackbox/blackbox.h"

#include <cstddef>
#include <cstdint>

namespace zv::blackbox {

/// What `dropCopies` removed.
struct DroppedCopies {
    int segments = 0;
    std::uint64_t bytes = 0;
};

/// Removes each segment of the inventory from `firstFound` on whose every frame another segment holds, bit for bit and
/// under the same sessions: the segment being written, or one that is not gone. Such is the segment that a move to the
/// fallback folder left on a disk that was unmounted, come back with the disk in the run or at a later start: the move
/// copied all of it, and its frames would be offered, counted and kept twice.
DroppedCopies dropCopies(zv_bb& box, std::size_t firstFound);

/// The same in the run, a bounded share at each `stepCopies`, so that no turn waits for the whole comparison.
void queueCopies(zv_bb& box, std::size_t firstFound);

/// Compares at most `mostFrames` frames of the queued segments with those that may hold them, and removes each that
/// another holds whole.
DroppedCopies stepCopies(zv_bb& box, std::uint64_t mostFrames);

} // namespace zv::blackbox
