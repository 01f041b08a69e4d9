#pragma once

#include "engine/memory/anchors.h"
#include "engine/memory/segments.h"
#include "engine/memory/shared_access.h"
#include "engine/memory/store_parameters.h"
#include "engine/memory/tails.h"
#include "engine/memory/tape.h"

#include <atomic>

namespace zv::memory {

/// What the memory thread and the audio thread share: the tape with all that is needed to play it.
struct Reel {
    explicit Reel(const zv_mem_par& parameters)
        : settings(parameters),
          tape(parameters, parameters.tapeMinutes, counters),
          tails(settings.xf, counters),
          anchors(counters),
          segments(settings.passTolerance, anchors, counters) {}

    const StoreSettings settings;
    Counters counters;
    Tape tape;
    Tails tails;
    Anchors anchors;
    Segments segments;
    ReaderGate gate;

    std::atomic<std::int64_t> epoch{0}; ///< The producer's; while it is not 0, only segments of this epoch are played.

    // Written by the audio thread, so that the memory thread keeps out of its way.
    std::atomic<Index> playIndex{kNone}; ///< The first frame of the last block.
    std::atomic<Place> readPlace{kNone};
};

} // namespace zv::memory
