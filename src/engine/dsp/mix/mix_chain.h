#pragma once

#include "engine/dsp/effects/compressor.h"
#include "engine/dsp/effects/equalizer.h"
#include "engine/dsp/effects/reverb.h"
#include "engine/dsp/effects/tempo_delay.h"
#include "engine/dsp/headphone_mix.h"
#include "engine/dsp/mix/beat_schedule.h"
#include "engine/dsp/mix/cue_channel.h"
#include "engine/dsp/mix/metronome.h"
#include "engine/dsp/mix/talk_dimmer.h"
#include "engine/util/seqlock.h"

#include <array>
#include <cstdint>
#include <span>

namespace zv::dsp {

/// The signal path of the headphone mix, a block at a time:
///
///     voice -> compressor -> EQ -> (analyzer) -> level -+-> delay -+-> reverb -+
///                                                       +----------+-----------+-> cue -+
///     music -> dim -> cue ----------------------------------------------------------------+-> out
///     click, talk -> level -> cue --------------------------------------------------------+
class MixChain {
public:
    /// As `zv_pmix_run_st` and `zv_pmix_run_frames` describe them: the voice in two mono arrays, or in frames.
    struct Sources {
        std::span<const float> voice1;
        std::span<const float> voice2;
        std::span<const float> externalClick;
        std::int64_t position;
        std::span<const float> voiceFrames;
        bool monoVoice = false;
    };

    /// Publishes its figures in `mix`, which owns it. `build` is that of the effects' loops and of the meters' and the
    /// output measure's (`loop_build.h`).
    explicit MixChain(zv_pmix& mix, LoopBuild build = widestLoopBuild());

    /// Audio thread.
    void run(const RealtimeParams& params, const Sources& sources, std::span<float> io) noexcept;

    // Network thread.
    void setTempoGrid(const BeatGrid& grid) noexcept;
    void setClickRecord(const std::optional<BeatGrid>& record) noexcept;

private:
    template <typename Sample>
    using Buffer = std::array<Sample, kMaxMixFrames>;

    /// Whether a mono source, often silent for whole blocks at a time, holds silence. The silence stays in its buffer
    /// from one such block to the next rather than being written again, and the sum takes it as a constant, so that
    /// the buffer's memory is left alone; what else reads it finds its samples there as ever. It is kept apart from
    /// the buffer, among the chain's other small members, which every block reads anyway.
    struct Quiet {
        bool silent = false;       ///< Every sample of this block is +0.
        std::size_t keptZeros = 0; ///< How many samples from the first on are known to hold +0.

        /// The block is silent: its buffer is made to hold it, unless it does already.
        void keepSilent(std::span<float> block) noexcept;
        /// The block is written otherwise.
        void overwritten() noexcept;
    };

    /// How many frames from the first of a buffer are known to hold +0. While both effects rest in silence, their
    /// outputs stay in their buffers from one block to the next rather than being written again with the same zeros,
    /// and the sum takes the returns as a constant; so do the voice and the send while the voice is +0.
    struct HeldSilence {
        std::size_t frames = 0;

        [[nodiscard]] bool covers(std::size_t blockFrames) const noexcept { return frames >= blockFrames; }
        /// The block's first frames are +0 now, or were written otherwise.
        void heldAfter(bool silent, std::size_t blockFrames) noexcept;
    };

    // The block's own loops, outside the effects, the meters' pass and the output's measure, which are built twice
    // by themselves, are built twice as `run`: for any x86-64 and for AVX2 (`loop_build.h`), each of these inlined
    // into both with all that it calls.
    void runPlainly(const RealtimeParams& params, const Sources& sources, std::span<float> io) noexcept;
    void runWidely(const RealtimeParams& params, const Sources& sources, std::span<float> io) noexcept;
    [[gnu::always_inline]] void runIn(const RealtimeParams& params, const Sources& sources,
                                      std::span<float> io) noexcept;
    [[gnu::always_inline]] void shapeVoice(const Block& block, const Sources& sources) noexcept;
    [[gnu::always_inline]] void addEcho(const Block& block) noexcept;
    [[gnu::always_inline]] void addReverb(const Block& block) noexcept;
    [[gnu::always_inline]] void prepareClick(const Block& block, const Sources& sources) noexcept;
    [[gnu::always_inline]] void prepareTalk(const Block& block) noexcept;
    [[gnu::always_inline]] void scale(const Block& block, Ramp& level, std::span<float> samples, Quiet& quiet) noexcept;
    /// Whether the block is left as it was, +0 in every sample.
    [[gnu::always_inline]] bool sumChannels(const Block& block, std::span<float> io) noexcept;
    [[gnu::always_inline]] bool sumSteady(const Block& block, std::span<float> io) noexcept;
    [[gnu::always_inline]] bool sumResting(const Block& block, std::span<float> io) noexcept;
    void meterResting(const Block& block, std::span<const float> io) noexcept;
    void meterRestingPlainly(const Block& block, std::span<const float> io) noexcept;
    void meterRestingWidely(const Block& block, std::span<const float> io) noexcept;
    /// `meterResting` in either build, inlined into both with all that it calls.
    [[gnu::always_inline]] void meterRestingIn(const Block& block, std::span<const float> io) noexcept;
    void measureOutput(std::span<const float> io) noexcept;
    void measureOutputPlainly(std::span<const float> io) noexcept;
    void measureOutputWidely(std::span<const float> io) noexcept;
    /// `measureOutput` in either build, as `meterRestingIn`.
    [[gnu::always_inline]] void measureOutputIn(std::span<const float> io) noexcept;
    void measureSilence(std::size_t frames) noexcept;
    void publishState() noexcept;

    zv_pmix& mix_;
    LoopBuild build_;
    bool hasRun_ = false;

    BeatSchedule announcedBeats_; ///< The network thread's own copy.
    SeqLock<BeatSchedule> beats_;

    Compressor compressor_;
    Equalizer equalizer_;
    TempoDelay delay_;
    Reverb reverb_;
    Metronome metronome_;
    TalkDimmer dimmer_;

    Ramp voiceLevel_;
    Ramp echoLevel_;
    Ramp echoToReverb_;
    Ramp reverbLevel_;
    Ramp clickLevel_;
    Ramp talkLevel_;
    CueChannel musicCue_{Param::pan_music, Param::mute_music, Param::solo_music};
    CueChannel voiceCue_{Param::pan_voice, Param::mute_voice, Param::solo_voice};
    CueChannel clickCue_{Param::pan_click, Param::mute_click, Param::solo_click};
    CueChannel talkCue_{Param::pan_talk, Param::mute_talk, Param::solo_talk};
    Quiet clickQuiet_;
    Quiet talkQuiet_;
    HeldSilence returnsHeld_;
    HeldSilence tailHeld_;
    HeldSilence voiceHeld_;      ///< While the voice is +0, from one block to the next.
    HeldSilence sendHeld_;       ///< In the send's samples, one a frame.
    bool returnsSilent_ = false; ///< Every frame of this block's returns is +0.
    // The output's window of squares, which every block adds to: among the small members, rather than past the
    // buffers on a page of its own.
    double leftSquares_ = 0;
    std::uint32_t rmsFrames_ = 0;

    // Each buffer begins a cache line, so that a block of them fills no line more than its samples need and no
    // vector of four of its samples lies across two lines.
    static constexpr std::size_t kLineBytes = 64;
    alignas(kLineBytes) Buffer<Stereo> voice_;   ///< Dry.
    alignas(kLineBytes) Buffer<Stereo> returns_; ///< Echo and reverb at their levels.
    alignas(kLineBytes) Buffer<Stereo> tail_;
    alignas(kLineBytes) Buffer<float> send_{};
    alignas(kLineBytes) Buffer<float> click_{};
    alignas(kLineBytes) Buffer<float> talk_{};
};

} // namespace zv::dsp
