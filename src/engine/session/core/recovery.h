#pragma once

/// The network thread's part in making a take safe: it hands the producer's confirmations, marks and requests
/// to the blackbox thread, and sends that thread's answers without ever crowding the live take.

#include "engine/util/clock.h"
#include "engine/wire/frame.h"

#include <cstdint>

namespace zv {
struct zv_perf;
}

namespace zv::core {

struct Recovery {
    /// The frames of one type that went to the blackbox, and those that could not be read.
    struct Tally {
        std::uint64_t good = 0;
        std::uint64_t bad = 0;
    };
    Tally acks;
    Tally marks;

    Ticks lastRequestLineAt = 0;
    std::uint64_t framesRequestedSinceLine = 0;

    bool throttled = false; ///< The producer's transport rolls, or may.

    std::uint64_t resentFrames = 0;
    std::uint64_t resentBlocks = 0;
    std::uint64_t resentMonoFrames = 0;
    std::uint64_t framesNotHeld = 0;
    std::uint64_t pausesAfterDrops = 0;
    std::uint64_t pollsWithoutRoom = 0;
    std::uint64_t pollsThrottled = 0;
    std::uint64_t lateMinusBlocks = 0;
};

void onAck(zv_perf& perf, const zv_frame& frame);
void onMark(zv_perf& perf, const zv_frame& frame);
void on_rsreq(zv_perf& perf, const zv_frame& frame);

/// A minus block came with little reserve: resending may be what crowds it.
void noteLateMinus(zv_perf& perf, Ticks now);

void sendInventory(zv_perf& perf);
void sendResendAnswers(zv_perf& perf);

} // namespace zv::core
