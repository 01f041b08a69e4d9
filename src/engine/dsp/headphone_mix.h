#pragma once

/// What the performer hears: the backing track, their own voice with its effects, the click and the producer's talk.
/// Nothing here touches the take.

#include "engine/dsp/sample_ring.h"
#include "engine/dsp/spectrum_analyzer.h"
#include "engine/meters/meter_group.h"
#include "engine/params/realtime_params.h"
#include "engine/util/loop_build.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace zv {

namespace dsp {
class MixChain;
}

inline constexpr std::size_t kMaxMixFrames = 1024;

struct zv_pmix {
    zv_pmix();
    ~zv_pmix();

    std::uint32_t sampleRate = 0;
    MeterGroup* meters = nullptr; ///< Set before the audio runs; null for no meters.

    // For the snapshot and the meters; any thread may read them.
    std::atomic<std::uint32_t> tempoMilliBpm{0};
    std::atomic<std::uint32_t> dimPerMille{0};
    std::atomic<std::uint32_t> outputPeakMillionths{0};
    std::atomic<float> outputRms{0};
    std::atomic<bool> talkActive{false};
    /// The analyzer's switch as `zv_pmix_spec` left it. The mix reads it here, among the members that each block
    /// reads anyway, rather than the analyzer's own, which lies past its ring on a page of its own.
    std::atomic<bool> feedsAnalyzer{false};
    std::atomic<float> gainReductionDb{0};
    std::atomic<std::uint64_t> clicks{0};        ///< Synthesised ones.
    std::atomic<std::uint64_t> talkUnderruns{0}; ///< In samples.

    SampleRing talkRing;
    std::unique_ptr<zv_spec> analyzer;
    std::unique_ptr<dsp::MixChain> chain;
};

/// A rate of 0 means 48 kHz. Returns 0, or -1 when memory is short; the mix must not run then. `build` is that of the
/// mix's loops (`loop_build.h`): by default the widest that this processor runs.
int zv_pmix_init(zv_pmix& mix, std::uint32_t sampleRate, LoopBuild build = widestLoopBuild()) noexcept;
/// Ends the analyzer's thread and frees the effects; the destructor does the same.
void zv_pmix_free(zv_pmix& mix) noexcept;

/// Audio thread. `io` holds up to `kMaxMixFrames` stereo frames: the music on entry, the mix on return.
/// The other spans are mono and as many frames long, or empty: `voice2` for a mono voice, both voices without
/// input, `externalClick` to have the click synthesised. `position` is the backing-track index of the first frame,
/// or -1 while the music is not running. Returns the block's peak in millionths.
std::uint32_t zv_pmix_run_st(zv_pmix& mix, const RealtimeParams& params, std::span<float> io,
                             std::span<const float> voice1, std::span<const float> voice2,
                             std::span<const float> externalClick, std::int64_t position) noexcept;
/// The same with the voice as the capture keeps it, interleaved stereo frames, read where they lie rather than
/// copied into two mono arrays first: `voiceFrames` holds `io.size()` floats, or none without input; with
/// `monoVoice` only each frame's left is heard, as `voice1` without `voice2`.
std::uint32_t zv_pmix_run_frames(zv_pmix& mix, const RealtimeParams& params, std::span<float> io,
                                 std::span<const float> voiceFrames, bool monoVoice,
                                 std::span<const float> externalClick, std::int64_t position) noexcept;

/// Network thread. Beat number `beat` falls on backing-track index `anchor`; `period` is in 1/65,536 of a sample.
void zv_pmix_grid(zv_pmix& mix, std::int64_t anchor, std::int64_t period, std::int64_t beat, bool valid) noexcept;
/// Network thread. The producer's click record, which while `present` holds over the grid.
void zv_pmix_click(zv_pmix& mix, std::int64_t anchor, std::int64_t period, std::int64_t beat, bool running,
                   bool present) noexcept;

/// Talk thread: samples waiting to be heard, and how many more were accepted.
[[nodiscard]] std::uint32_t zv_pmix_talk_fill(const zv_pmix& mix) noexcept;
std::uint32_t zv_pmix_talk_write(zv_pmix& mix, std::span<const float> samples) noexcept;

[[nodiscard]] float zv_pmix_gr_db(const zv_pmix& mix) noexcept;

/// The analyzer's switch (0, or -1 when it cannot start), its state, and its latest frame (see `zv_spec_get`).
int zv_pmix_spec(zv_pmix& mix, bool on);
[[nodiscard]] bool zv_pmix_spec_is_on(const zv_pmix& mix) noexcept;
std::uint64_t zv_pmix_spec_get(const zv_pmix& mix, SpectrumFrame& out) noexcept;

} // namespace zv
