#pragma once

/// The engine's side of the conversation. The performer's voice goes from the card, or from a talkback device,
/// to `TalkPush`; the producer's comes from `TalkPull` into the headphone mix. The talk thread steps it every 2 ms.

#include "engine/device/talk_callbacks.h"
#include "engine/device/talkback_device.h"
#include "engine/dsp/headphone_mix.h"
#include "engine/params/realtime_params.h"
#include "engine/util/frame_ring.h"
#include "engine/util/log.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zv {

/// What the talk path uses of the session core, which outlives it.
struct TalkCore {
    std::uint32_t sampleRate;
    const RealtimeParams& params;
    zv_pmix& mix;
    const zv_fring& monitorRing; ///< The capture after the input gain and the microphone switch.
    const std::atomic<std::uint64_t>& captureStart;
    const std::atomic<std::uint64_t>& captureNext;
    const std::atomic<bool>& stereoInput;
    std::uint32_t bufferFrames = 0; ///< What the mix takes in one cycle of the card.
};

struct zv_talk_statistics {
    std::uint64_t samplesPushed = 0; ///< At 48 kHz.
    std::uint64_t samplesPulled = 0;
    std::uint64_t emptyPulls = 0;
    std::uint64_t inputFramesDropped = 0;
    std::uint64_t mixUnderruns = 0;
    double inputGain = 0; ///< The push-to-talk gate, 0 to 1.
    double talkGain = 1;  ///< Linear.
    double devicePeak = 0;
    double deviceRms = 0;
};

struct zv_talk;
void zv_talk_free(zv_talk* talk) noexcept;

struct zv_talk_deleter {
    void operator()(zv_talk* talk) const noexcept { zv_talk_free(talk); }
};
using zv_talk_ptr = std::unique_ptr<zv_talk, zv_talk_deleter>;

/// Either callback may be empty. Null when a converter cannot be made.
[[nodiscard]] zv_talk_ptr zv_talk_new(const TalkCore& core, TalkPull pull, TalkPush push, zv_log* log);

/// What the microphone caught before this call is never sent. Waits for a step under way: once it returns, no step
/// calls the hooks before.
void zv_talk_set_hooks(zv_talk& talk, TalkPull pull, TalkPush push);

/// Makes a talkback device the source; it must outlive the steps. Null returns to the card.
void zv_talk_set_dev(zv_talk& talk, zv_tkdev* device);

void zv_talk_step(zv_talk& talk);

// Any thread.

/// The push-to-talk key.
void zv_talk_hold(zv_talk& talk, bool pressed) noexcept;
/// Limited to 20 dB either way.
void zv_talk_set_gain_db(zv_talk& talk, float decibels) noexcept;
[[nodiscard]] float zv_talk_gain_db(const zv_talk& talk) noexcept;
[[nodiscard]] zv_talk_statistics zv_talk_stats(const zv_talk& talk);

} // namespace zv
