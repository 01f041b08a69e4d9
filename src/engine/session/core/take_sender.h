#pragma once

/// Cuts what the card has captured into TAKE frames. A frame that cannot reach the producer in time is dropped
/// by the transport; the blackbox still has it, and the producer asks for it later. Network thread.

#include "engine/link/traffic_class.h"
#include "engine/session/core/timeline.h"
#include "engine/util/frame_ring.h"
#include "engine/util/range_set.h"
#include "engine/wire/audio_frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zv::core {

struct TakeCursor {
    CardFrame next = 0;
    bool afterGap = false;
};

/// What the session before a switch at t0 still has to send, under its own tags.
struct TakeTail {
    TakeCursor cursor;
    CardFrame end = 0;
    std::int64_t deltaB = 0;
};

struct TakeSender {
    TakeCursor live;
    std::optional<TakeTail> tail;
    bool droppedSinceLastSent = false;

    std::uint64_t sentFrames = 0;
    std::uint64_t overflowFrames = 0;
    std::uint64_t packedFrames = 0;
    std::uint64_t packedBytes = 0;
    std::uint64_t unpackableFrames = 0;
    std::uint64_t droppedBlocks = 0;
    std::uint64_t droppedFrames = 0;
    zv_rs droppedTags;

    std::array<float, kMaxAudioFrames * kStereo> samples{};
    std::array<std::uint8_t, kMaxAudioFrames * kBytesPerAudioFrame> packed{};
};

/// For a live session on a welcomed link.
void sendTake(zv_perf& perf);
/// The same for what the card captured before `end` only.
void sendTakeUpTo(zv_perf& perf, CardFrame end);
/// Whether `sendTake` has frames to send now: the card has captured past what was sent.
[[nodiscard]] bool takeWaits(const zv_perf& perf);

/// Until when the block that starts at `tag` is of use to the producer's monitoring; 0 while that is unknown.
[[nodiscard]] Ticks take_deadline(const zv_perf& perf, Ticks now, std::int64_t tag);

// The transport's hooks.
void tr_wire(zv_perf& perf, TrafficClass trafficClass, ByteSpan frame, Ticks now);
void tr_drop(zv_perf& perf, TrafficClass trafficClass, ByteView frame, Ticks now);

} // namespace zv::core
