#include "engine/dsp/mix/mix_chain.h"

#include "engine/dsp/effects/quad.h"
#include "engine/util/cycle_code.h"
#include "engine/util/frame_ring.h"
#include "engine/util/independent_loop.h"
#include "engine/util/saturate.h"
#include "engine/util/silence.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace zv::dsp {
namespace {

constexpr float kFullEchoLevel = 0.6F;
constexpr int kScheduleTries = 4;
constexpr double kLargestPeak = 4000;
/// Below this a sample's square is denormal, and far below what a meter shows.
constexpr float kQuietestMetered = 1e-15F;
constexpr std::int32_t kMagnitudeBits = 0x7fffffff;

float faderGain(const Block& block, Param level) noexcept {
    return static_cast<float>(zv_music_gain(block.params[level]));
}

float squared(float value) noexcept {
    return value * value;
}

bool isPositiveZero(float value) noexcept {
    return std::bit_cast<std::uint32_t>(value) == 0;
}

/// One bad sample from a driver must not lodge in a feedback loop and silence the headphones for good.
float finiteOrSilent(float sample) noexcept {
    return std::isfinite(sample) ? sample : 0;
}

using OutputSums = MeterGroup::Running<output_meter::talk + 1>;

// The meters' pass and the output's measure are built twice, as the effects' loops are (`loop_build.h`): what they
// call here is always laid inline into each build, which a call into the plain one would leave.

[[gnu::always_inline]] void meter(OutputSums& sums, output_meter::Member member, float sample) noexcept {
    if (std::abs(sample) > kQuietestMetered) sums.add(member, sample);
}

/// Whether a sample may count for a meter, by its magnitude's bits, which order as the magnitude does: one above
/// every finite magnitude, a NaN, only sends its member through `meter`, which leaves it out.
[[gnu::always_inline]] bool isLoudEnough(float sample) noexcept {
    return (std::bit_cast<std::int32_t>(sample) & kMagnitudeBits) > std::bit_cast<std::int32_t>(kQuietestMetered);
}

/// Which of eight lanes, sample `i` in lane `i % 8`, hold a sample that may count. The lanes lie as the samples do,
/// so that the compiler tests eight at once without moving any; a block in which no lane has one leaves the
/// meters' sums as they were.
using Lanes = std::array<std::uint32_t, 8>;

[[gnu::always_inline]] Lanes loudLanes(std::span<const float> samples) noexcept {
    Lanes lanes{};
    std::size_t i = 0;
    ZV_VECTOR_WITHIN_ITERATIONS
    for (; i + lanes.size() <= samples.size(); i += lanes.size()) {
        for (std::size_t lane = 0; lane < lanes.size(); ++lane)
            lanes[lane] |= static_cast<std::uint32_t>(isLoudEnough(samples[i + lane]));
    }
    for (; i < samples.size(); ++i) lanes[i % lanes.size()] |= static_cast<std::uint32_t>(isLoudEnough(samples[i]));
    return lanes;
}

/// The same for frames, the left of frame `i` in lane `2 * (i % 4)` and its right beside it.
[[gnu::always_inline]] Lanes loudLanes(std::span<const Stereo> frames) noexcept {
    Lanes lanes{};
    constexpr std::size_t kStep = std::tuple_size_v<Lanes> / kStereo;
    std::size_t i = 0;
    ZV_VECTOR_WITHIN_ITERATIONS
    for (; i + kStep <= frames.size(); i += kStep) {
        for (std::size_t frame = 0; frame < kStep; ++frame) {
            lanes[2 * frame] |= static_cast<std::uint32_t>(isLoudEnough(frames[i + frame].left));
            lanes[2 * frame + 1] |= static_cast<std::uint32_t>(isLoudEnough(frames[i + frame].right));
        }
    }
    for (; i < frames.size(); ++i) {
        lanes[2 * (i % kStep)] |= static_cast<std::uint32_t>(isLoudEnough(frames[i].left));
        lanes[2 * (i % kStep) + 1] |= static_cast<std::uint32_t>(isLoudEnough(frames[i].right));
    }
    return lanes;
}

/// Whether each channel of interleaved pairs has a sample that may count: the left in the even lanes.
[[gnu::always_inline]] std::array<bool, 2> louderChannels(const Lanes& lanes) noexcept {
    return {(lanes[0] | lanes[2] | lanes[4] | lanes[6]) != 0, (lanes[1] | lanes[3] | lanes[5] | lanes[7]) != 0};
}

/// What `meter` does for the music's two sides, the voice and the click, frame by frame, with the four members side
/// by side, one a lane: a sample too quiet to count, or a NaN, gives its sums 0 to add and 0 to compare, which leave
/// a peak and a sum of squares as they were (neither is ever -0). `clickAt(i)` is the click's sample of frame `i`.
template <typename ClickAt>
[[gnu::always_inline]] void meterSideBySide(OutputSums& sums, std::span<const float> music,
                                            std::span<const Stereo> voice, ClickAt clickAt) noexcept {
    static_assert(output_meter::musicRight == output_meter::musicLeft + 1 &&
                  output_meter::voice == output_meter::musicLeft + 2 &&
                  output_meter::click == output_meter::musicLeft + 3);
    Quad peak = loadQuad(&sums.peak[output_meter::musicLeft]);
    Quad squares = loadQuad(&sums.squares[output_meter::musicLeft]);
    // Four frames at once, each member's four samples in a quad of its own, read as they lie. A peak is the largest
    // of magnitudes that are never a NaN or -0, which any order gives alike, so each member keeps one for each of the
    // four places and they meet at the end; the squares are added frame after frame, turned into one quad a frame.
    Quads placePeaks{};
    std::size_t i = 0;
    for (; i + kQuadLanes <= voice.size(); i += kQuadLanes) {
        static_assert(sizeof(Stereo) == kStereo * sizeof(float));
        const Quad musicFirst = loadQuad(&music[kStereo * i]);
        const Quad musicLast = loadQuad(&music[kStereo * i + kQuadLanes]);
        Quad voiceFirst;
        Quad voiceLast;
        std::memcpy(&voiceFirst, &voice[i], sizeof voiceFirst);
        std::memcpy(&voiceLast, &voice[i + kQuadLanes / kStereo], sizeof voiceLast);
        voiceFirst = magnitudes(voiceFirst);
        voiceLast = magnitudes(voiceLast);
        // `Stereo::peak`: the right's magnitude where the left's is smaller, else the left's.
        const Quads members = {__builtin_shufflevector(musicFirst, musicLast, 0, 2, 4, 6),
                               __builtin_shufflevector(musicFirst, musicLast, 1, 3, 5, 7),
                               maxOf(__builtin_shufflevector(voiceFirst, voiceLast, 0, 2, 4, 6),
                                     __builtin_shufflevector(voiceFirst, voiceLast, 1, 3, 5, 7)),
                               Quad{clickAt(i), clickAt(i + 1), clickAt(i + 2), clickAt(i + 3)}};
        Quads heard;
        for (std::size_t member = 0; member < members.size(); ++member) {
            const Quad sample = members[member];
            const QuadBits loud = std::bit_cast<QuadBits>(magnitudes(sample) > kQuietestMetered);
            placePeaks[member] =
                maxOf(placePeaks[member], std::bit_cast<Quad>(std::bit_cast<QuadBits>(magnitudes(sample)) & loud));
            heard[member] = std::bit_cast<Quad>(std::bit_cast<QuadBits>(sample * sample) & loud);
        }
        for (const Quad frame : transposed(heard)) squares += frame;
    }
    for (const Quad place : transposed(placePeaks)) peak = maxOf(peak, place);
    for (; i < voice.size(); ++i) {
        const Quad sample = {music[kStereo * i], music[kStereo * i + 1], voice[i].peak(), clickAt(i)};
        const QuadBits loud = std::bit_cast<QuadBits>(magnitudes(sample) > kQuietestMetered);
        peak = maxOf(peak, std::bit_cast<Quad>(std::bit_cast<QuadBits>(magnitudes(sample)) & loud));
        squares += std::bit_cast<Quad>(std::bit_cast<QuadBits>(sample * sample) & loud);
    }
    storeQuad(&sums.peak[output_meter::musicLeft], peak);
    storeQuad(&sums.squares[output_meter::musicLeft], squares);
}

/// The largest `Stereo::peak` of whole frames, as `std::max` takes them one after the other from 0, frame by frame: a
/// frame whose left is a NaN has a peak that is a NaN, which `std::max` passes over with its right.
ZV_CYCLE_CODE float peakFrameByFrame(std::span<const float> io) noexcept {
    float peak = 0;
    for (std::size_t at = 0; at < io.size(); at += kStereo) peak = std::max(peak, Stereo{io[at], io[at + 1]}.peak());
    return peak;
}

/// What the output's measure keeps of a block's frames as it reads them once: the largest magnitude of any sample
/// of each of eight places, four frames at a time, and of the frames read one at a time, which `peak` gives as
/// `peakFrameByFrame` does wherever no left is a NaN. A largest magnitude that is never a NaN or -0 is the same in
/// any order; a right that is a NaN is passed over by `maxOf` as by `Stereo::peak`.
struct OutputPeaks {
    Quad first{};
    Quad second{};
    float alone = 0;

    [[gnu::always_inline]] [[nodiscard]] float peak() const noexcept {
        const Quad places = maxOf(first, second);
        return std::max(alone, std::max(std::max(places[0], places[1]), std::max(places[2], places[3])));
    }
};

/// The lefts' squares of whole frames added to `squares` one after the other in double precision, and their peaks
/// kept. Four frames at a time, their lefts are turned into doubles two at once and squared so; the sum then takes
/// them in their order, the same sum as frame by frame, since each square of a float is exact in a double.
[[gnu::always_inline]] double addLeftSquares(std::span<const float> io, double squares, OutputPeaks& peaks) noexcept {
    using Pair = double __attribute__((ext_vector_type(2)));
    static_assert(kQuadLanes == 2 * kStereo);
    std::size_t at = 0;
    for (; at + 2 * kQuadLanes <= io.size(); at += 2 * kQuadLanes) {
        const Quad first = loadQuad(&io[at]);
        const Quad second = loadQuad(&io[at + kQuadLanes]);
        peaks.first = maxOf(peaks.first, magnitudes(first));
        peaks.second = maxOf(peaks.second, magnitudes(second));
        const Pair early = __builtin_convertvector(__builtin_shufflevector(first, first, 0, 2), Pair);
        const Pair late = __builtin_convertvector(__builtin_shufflevector(second, second, 0, 2), Pair);
        const Pair earlySquares = early * early;
        const Pair lateSquares = late * late;
        squares += earlySquares[0];
        squares += earlySquares[1];
        squares += lateSquares[0];
        squares += lateSquares[1];
    }
    for (; at < io.size(); at += kStereo) {
        squares += static_cast<double>(io[at]) * io[at];
        peaks.alone = std::max(peaks.alone, Stereo{io[at], io[at + 1]}.peak());
    }
    return squares;
}

/// Runs `apply` on each frame of the block with the level's value there: a resting level as one constant.
template <typename Apply>
void eachFrame(const Block& block, Ramp& level, Apply apply) noexcept {
    if (const std::optional<float> steady = level.steady()) {
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < block.frames; ++i) apply(i, *steady);
        return;
    }
    for (std::size_t i = 0; i < block.frames; ++i) apply(i, level.next(block.levelStep));
}

} // namespace

MixChain::MixChain(zv_pmix& mix, LoopBuild build)
    : mix_(mix), build_(build), compressor_(build), delay_(mix.sampleRate, build), reverb_(mix.sampleRate, build) {}

ZV_CYCLE_CODE void MixChain::run(const RealtimeParams& params, const Sources& sources, std::span<float> io) noexcept {
    return build_ == LoopBuild::wide ? runWidely(params, sources, io) : runPlainly(params, sources, io);
}

ZV_CYCLE_CODE void MixChain::runPlainly(const RealtimeParams& params, const Sources& sources,
                                        std::span<float> io) noexcept {
    runIn(params, sources, io);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY void MixChain::runWidely(const RealtimeParams& params, const Sources& sources,
                                                       std::span<float> io) noexcept {
    runIn(params, sources, io);
}

inline void MixChain::runIn(const RealtimeParams& params, const Sources& sources, std::span<float> io) noexcept {
    const Block block{.params = params,
                      .frames = io.size() / kStereo,
                      .rate = static_cast<double>(mix_.sampleRate),
                      .levelStep = rampStep(kLevelRampSeconds, mix_.sampleRate),
                      .first = !hasRun_};
    hasRun_ = true;
    shapeVoice(block, sources);
    addEcho(block);
    addReverb(block);
    prepareClick(block, sources);
    prepareTalk(block);
    if (sumChannels(block, io)) {
        measureSilence(block.frames);
    } else {
        measureOutput(io);
    }
    publishState();
}

void MixChain::setTempoGrid(const BeatGrid& grid) noexcept {
    announcedBeats_.setTempoGrid(grid);
    beats_.store(announcedBeats_);
    if (!announcedBeats_.hasClickRecord()) mix_.tempoMilliBpm = grid.tempoMilliBpm(mix_.sampleRate);
}

void MixChain::setClickRecord(const std::optional<BeatGrid>& record) noexcept {
    announcedBeats_.setClickRecord(record);
    beats_.store(announcedBeats_);
    if (record) mix_.tempoMilliBpm = record->tempoMilliBpm(mix_.sampleRate);
}

/// Leaves the dry voice in `voice_`, and its mono sum in `send_`.
inline void MixChain::shapeVoice(const Block& block, const Sources& sources) noexcept {
    const std::span voice = std::span(voice_).first(block.frames);
    const bool hasInput = !sources.voice1.empty() || !sources.voiceFrames.empty();
    // Side by side, as plain floats, so that several frames go at once. Frame `i` has its left at `i * stride` and
    // its right `toRight` samples further on, both constants of the loop, so that it reads the samples as they lie.
    const auto take = [&](const float* left, auto toRight, auto stride) {
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < block.frames; ++i) {
            const float leftSample = finiteOrSilent(left[i * stride]);
            const float rightSample = finiteOrSilent(left[i * stride + toRight]);
            voice[i].left = leftSample;
            voice[i].right = rightSample;
        }
    };
    // Samples that are all +0 give +0 in every frame, which a buffer that holds it already need not be given again.
    // A mono voice's frames are looked at whole, which can only take a silent voice for sound, never the reverse.
    const auto takeUnlessHeld = [&](std::span<const float> read, const float* left, auto toRight, auto stride) {
        const bool silent = isPositiveZeros(read);
        if (silent && voiceHeld_.covers(block.frames)) return;
        take(left, toRight, stride);
        voiceHeld_.heldAfter(silent, block.frames);
    };
    using Zero = std::integral_constant<std::size_t, 0>;
    using One = std::integral_constant<std::size_t, 1>;
    using Frames = std::integral_constant<std::size_t, kStereo>;
    if (const float* frames = sources.voiceFrames.data(); !sources.voiceFrames.empty()) {
        const std::span<const float> read = sources.voiceFrames.first(block.frames * kStereo);
        if (sources.monoVoice) {
            takeUnlessHeld(read, frames, Zero{}, Frames{});
        } else {
            takeUnlessHeld(read, frames, One{}, Frames{});
        }
    } else if (hasInput && sources.voice2.empty()) {
        takeUnlessHeld(sources.voice1.first(block.frames), sources.voice1.data(), Zero{}, One{});
    } else if (hasInput) {
        const float* left = sources.voice1.data();
        const float* right = sources.voice2.data();
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < block.frames; ++i) {
            const float leftSample = finiteOrSilent(left[i]);
            const float rightSample = finiteOrSilent(right[i]);
            voice[i].left = leftSample;
            voice[i].right = rightSample;
        }
        voiceHeld_.heldAfter(false, block.frames);
    } else if (!voiceHeld_.covers(block.frames)) {
        std::ranges::fill(voice, Stereo{});
        voiceHeld_.heldAfter(true, block.frames);
    }
    // A stage that may have written the voice leaves it to be looked at again.
    const bool silentVoice = voiceHeld_.covers(block.frames);
    const bool compressorLeftIt = compressor_.process(block, voice, silentVoice);
    const bool equalizerLeftIt = equalizer_.process(block, voice, silentVoice && compressorLeftIt);
    if (!compressorLeftIt || !equalizerLeftIt) voiceHeld_.heldAfter(false, block.frames);

    // The analyzer hears the voice before its fader; the sum to the effects is made anew below. Of a voice of +0
    // it is +0, what the send holds while it is held.
    float* send = send_.data();
    if (mix_.feedsAnalyzer.load(std::memory_order_acquire)) {
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < block.frames; ++i) {
            const float left = voice[i].left;
            const float right = voice[i].right;
            send[i] = (left + right) / 2;
        }
        zv_spec_feed(*mix_.analyzer, std::span(send_).first(block.frames));
    }

    voiceLevel_.aim(hasInput ? faderGain(block, Param::voice) : 0, block);
    const auto scale = [&](std::size_t i, float level) {
        const float left = voice[i].left * level;
        const float right = voice[i].right * level;
        voice[i].left = left;
        voice[i].right = right;
        send[i] = (left + right) / 2;
    };
    // A silent voice at a resting level that gives +0 for +0 (one of +0 or above, and finite) stays as it is, and
    // so does a send that holds its +0 already.
    const std::optional<float> steady = voiceLevel_.steady();
    const bool staysSilent =
        voiceHeld_.covers(block.frames) && steady && !std::signbit(*steady) && std::isfinite(*steady);
    if (staysSilent && sendHeld_.covers(block.frames)) return;
    eachFrame(block, voiceLevel_, scale);
    // What a gliding level makes of the silence is not looked at: the block counts as written.
    voiceHeld_.heldAfter(staysSilent, block.frames);
    sendHeld_.heldAfter(staysSilent, block.frames);
}

// Both effects run even at a level of 0, so that a tail is already there when a return is raised.
inline void MixChain::addEcho(const Block& block) noexcept {
    const bool echoSilent = delay_.process(
        block, mix_.tempoMilliBpm.load(std::memory_order_relaxed), std::span(send_).first(block.frames),
        std::span(returns_).first(block.frames), returnsHeld_.covers(block.frames), sendHeld_.covers(block.frames));
    returnsHeld_.heldAfter(echoSilent, block.frames);
    returnsSilent_ = false;
    echoLevel_.aim(kFullEchoLevel * squared(block.params[Param::delay]), block);
    echoToReverb_.aim(block.params[Param::dl_rv], block);
    const auto echo = [&](std::size_t i, float level, float toReverb) {
        const float left = returns_[i].left * level;
        const float right = returns_[i].right * level;
        returns_[i].left = left;
        returns_[i].right = right;
        send_[i] += toReverb * ((left + right) / 2);
    };
    const std::optional<float> level = echoLevel_.steady();
    const std::optional<float> toReverb = echoToReverb_.steady();
    // A silent echo at a level that gives +0 for +0 stays as it is, and only the send takes what `echo` adds to it.
    if (echoSilent && level && toReverb && isPositiveZero(0.0F * *level)) {
        const float silentEcho = 0.0F * *level;
        const float fed = *toReverb * ((silentEcho + silentEcho) / 2);
        // A send of +0 takes a zero of either sign as +0, and stays as it is.
        if (!sendHeld_.covers(block.frames) || !isPositiveZero(0.0F + fed)) {
            for (float& sample : std::span(send_).first(block.frames)) sample += fed;
            sendHeld_.heldAfter(false, block.frames);
        }
        returnsSilent_ = true;
        return;
    }
    returnsHeld_.heldAfter(false, block.frames);
    sendHeld_.heldAfter(false, block.frames);
    if (level && toReverb) {
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < block.frames; ++i) echo(i, *level, *toReverb);
        return;
    }
    for (std::size_t i = 0; i < block.frames; ++i)
        echo(i, echoLevel_.next(block.levelStep), echoToReverb_.next(block.levelStep));
}

inline void MixChain::addReverb(const Block& block) noexcept {
    const bool tailSilent =
        reverb_.process(block, std::span(send_).first(block.frames), std::span(tail_).first(block.frames),
                        tailHeld_.covers(block.frames), sendHeld_.covers(block.frames));
    tailHeld_.heldAfter(tailSilent, block.frames);
    reverbLevel_.aim(squared(block.params[Param::reverb]), block);
    // Silent returns with a silent tail added at a level that gives +0 for +0 stay as they are.
    if (const std::optional<float> level = reverbLevel_.steady();
        returnsSilent_ && tailSilent && level && isPositiveZero(0.0F + 0.0F * *level)) {
        return;
    }
    returnsSilent_ = false;
    returnsHeld_.heldAfter(false, block.frames);
    eachFrame(block, reverbLevel_, [&](std::size_t i, float level) {
        const float left = returns_[i].left + tail_[i].left * level;
        const float right = returns_[i].right + tail_[i].right * level;
        returns_[i].left = left;
        returns_[i].right = right;
    });
}

void MixChain::Quiet::keepSilent(std::span<float> block) noexcept {
    silent = true;
    if (keptZeros >= block.size()) return;
    std::ranges::fill(block, 0.0F);
    keptZeros = block.size();
}

void MixChain::Quiet::overwritten() noexcept {
    silent = false;
    keptZeros = 0;
}

void MixChain::HeldSilence::heldAfter(bool silent, std::size_t blockFrames) noexcept {
    frames = silent ? std::max(frames, blockFrames) : 0;
}

inline void MixChain::prepareClick(const Block& block, const Sources& sources) noexcept {
    const std::span click = std::span(click_).first(block.frames);
    if (!sources.externalClick.empty()) {
        clickQuiet_.overwritten();
        std::ranges::copy(sources.externalClick.first(block.frames), click.begin());
    } else if (const BeatSchedule schedule = beats_.load(kScheduleTries).value_or(BeatSchedule{});
               metronome_.restsThrough(schedule, sources.position, block.frames)) {
        clickQuiet_.keepSilent(click);
    } else {
        clickQuiet_.overwritten();
        mix_.clicks.fetch_add(metronome_.render(block, schedule, sources.position, click), std::memory_order_relaxed);
    }
    clickLevel_.aim(block.params.isOn(Param::click_on) ? faderGain(block, Param::click) : 0, block);
    scale(block, clickLevel_, click, clickQuiet_);
}

inline void MixChain::prepareTalk(const Block& block) noexcept {
    const std::span talk = std::span(talk_).first(block.frames);
    const bool expectsTalk = mix_.talkRing.everWritten();
    const std::size_t received = mix_.talkRing.read(talk);
    if (received == 0) {
        talkQuiet_.keepSilent(talk);
    } else {
        talkQuiet_.overwritten();
        std::ranges::fill(talk.subspan(received), 0.0F);
    }
    if (expectsTalk) mix_.talkUnderruns.fetch_add(block.frames - received, std::memory_order_relaxed);

    dimmer_.beginBlock(block, talkQuiet_.silent ? std::span<const float>() : talk);
    talkLevel_.aim(faderGain(block, Param::talk), block);
    scale(block, talkLevel_, talk, talkQuiet_);
}

/// A silent source stays as it is at a resting level that gives +0 for +0: one of +0 or above, and finite.
inline void MixChain::scale(const Block& block, Ramp& level, std::span<float> samples, Quiet& quiet) noexcept {
    if (const std::optional<float> steady = level.steady();
        quiet.silent && steady && !std::signbit(*steady) && std::isfinite(*steady)) {
        return;
    }
    // What a gliding level makes of the silence is not looked at: the block counts as written.
    if (quiet.silent) quiet.overwritten();
    eachFrame(block, level, [&](std::size_t i, float gain) { samples[i] *= gain; });
}

inline bool MixChain::sumChannels(const Block& block, std::span<float> io) noexcept {
    const bool anySolo = block.params.isOn(Param::solo_music) || block.params.isOn(Param::solo_voice) ||
                         block.params.isOn(Param::solo_click) || block.params.isOn(Param::solo_talk);
    bool factorsApply = !dimmer_.rests();
    for (CueChannel* cue : {&musicCue_, &voiceCue_, &clickCue_, &talkCue_}) {
        cue->beginBlock(block, anySolo);
        factorsApply = factorsApply || !cue->restsOpen();
    }

    if (!factorsApply) return sumResting(block, io);
    if (sumSteady(block, io)) return false;
    OutputSums sums = mix_.meters ? mix_.meters->running<output_meter::talk + 1>() : OutputSums{};
    for (std::size_t i = 0; i < block.frames; ++i) {
        float& left = io[i * kStereo];
        float& right = io[i * kStereo + 1];
        const Stereo music = Stereo{left, right} * dimmer_.next() * musicCue_.next();
        const Stereo sum = music + (voice_[i] + returns_[i]) * voiceCue_.next() + clickCue_.next() * click_[i] +
                           talkCue_.next() * talk_[i];
        left = sum.left;
        right = sum.right;

        if (!mix_.meters) continue;
        meter(sums, output_meter::musicLeft, music.left);
        meter(sums, output_meter::musicRight, music.right);
        meter(sums, output_meter::voice, voice_[i].peak() * voiceCue_.openness());
        meter(sums, output_meter::click, click_[i] * clickCue_.openness());
        meter(sums, output_meter::talk, talk_[i] * talkCue_.openness());
    }
    if (!mix_.meters) return false;
    mix_.meters->keep(sums);
    mix_.meters->endBlock(static_cast<std::uint32_t>(block.frames));
    return false;
}

/// Every factor rests, some of them away from 1: a dim held while the producer talks, a pan, a mute. Each frame's
/// factors are then the same, which `next` would give frame after frame, so they are taken once for the block, and
/// the sum and the meters are those of the loop in `sumChannels`, in the same order. Returns whether it summed.
inline bool MixChain::sumSteady(const Block& block, std::span<float> io) noexcept {
    const std::optional<float> dim = dimmer_.steadyGain();
    if (!dim) return false;
    const std::optional<Stereo> music = musicCue_.steadyGains();
    const std::optional<Stereo> voice = voiceCue_.steadyGains();
    const std::optional<Stereo> click = clickCue_.steadyGains();
    const std::optional<Stereo> talk = talkCue_.steadyGains();
    if (!music || !voice || !click || !talk) return false;
    const std::size_t frames = block.frames;
    // As plain floats and pointers, channel by channel in the order of the sum of pairs that they stand for, so that
    // the loops below run several frames at once.
    const float dimGain = *dim;
    const Stereo musicGains = *music;
    const Stereo voiceGains = *voice;
    const Stereo clickGains = *click;
    const Stereo talkGains = *talk;
    float* samples = io.data();
    const Stereo* dry = voice_.data();
    const Stereo* returned = returns_.data();
    const float* clicks = click_.data();
    const float* talks = talk_.data();
    const auto dimFrame = [&](std::size_t i) {
        samples[i * kStereo] = samples[i * kStereo] * dimGain * musicGains.left;
        samples[i * kStereo + 1] = samples[i * kStereo + 1] * dimGain * musicGains.right;
    };
    const auto addToFrame = [&](std::size_t i) {
        samples[i * kStereo] = samples[i * kStereo] + (dry[i].left + returned[i].left) * voiceGains.left +
                               clickGains.left * clicks[i] + talkGains.left * talks[i];
        samples[i * kStereo + 1] = samples[i * kStereo + 1] + (dry[i].right + returned[i].right) * voiceGains.right +
                                   clickGains.right * clicks[i] + talkGains.right * talks[i];
    };
    if (!mix_.meters) {
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < frames; ++i) {
            dimFrame(i);
            addToFrame(i);
        }
        return true;
    }
    OutputSums sums = mix_.meters->running<output_meter::talk + 1>();
    const float voiceOpen = voiceCue_.openness();
    const float clickOpen = clickCue_.openness();
    const float talkOpen = talkCue_.openness();
    if (voiceOpen == 1 && clickOpen == 1 && talkOpen == 1) {
        // A sample times 1 is the sample: the meters read the dimmed music where the block holds it, beside the
        // voice and the click as they lie, and the other sources are added to it after.
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < frames; ++i) dimFrame(i);
        meterSideBySide(sums, io.first(frames * kStereo), std::span<const Stereo>(voice_).first(frames),
                        [&](std::size_t i) { return click_[i]; });
        for (std::size_t i = 0; i < frames; ++i) meter(sums, output_meter::talk, talk_[i]);
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < frames; ++i) addToFrame(i);
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            dimFrame(i);
            meter(sums, output_meter::musicLeft, samples[i * kStereo]);
            meter(sums, output_meter::musicRight, samples[i * kStereo + 1]);
            meter(sums, output_meter::voice, voice_[i].peak() * voiceOpen);
            meter(sums, output_meter::click, click_[i] * clickOpen);
            meter(sums, output_meter::talk, talk_[i] * talkOpen);
            addToFrame(i);
        }
    }
    mix_.meters->keep(sums);
    mix_.meters->endBlock(static_cast<std::uint32_t>(frames));
    return true;
}

/// Every gain is exactly 1: the meters read the block first, and the sum then runs several frames at once.
inline bool MixChain::sumResting(const Block& block, std::span<float> io) noexcept {
    // Music of +0 with every other source +0: each sample's sum is +0, which the block holds already, and no member
    // has a sample that may count. So is the music without a backing track, in every block without a session.
    if (clickQuiet_.silent && talkQuiet_.silent && voiceHeld_.covers(block.frames) && returnsSilent_ &&
        isPositiveZeros(io.first(block.frames * kStereo))) {
        if (mix_.meters) mix_.meters->endBlock(static_cast<std::uint32_t>(block.frames));
        return true;
    }
    if (mix_.meters) meterResting(block, io);
    const auto sum = [&](auto voiceAt, auto returnsAt, auto clickAt, auto talkAt) {
        ZV_INDEPENDENT_ITERATIONS
        for (std::size_t i = 0; i < block.frames; ++i) {
            // Channel by channel, in the order of the sum of pairs that it stands for.
            const Stereo& voice = voiceAt(i);
            const Stereo& returned = returnsAt(i);
            const float left = io[i * kStereo] + (voice.left + returned.left) + clickAt(i) + talkAt(i);
            const float right = io[i * kStereo + 1] + (voice.right + returned.right) + clickAt(i) + talkAt(i);
            io[i * kStereo] = left;
            io[i * kStereo + 1] = right;
        }
    };
    // A silent source adds its +0 as a constant, which is the same sum.
    static constexpr Stereo kSilentFrame{};
    const auto silentFrames = [](std::size_t) -> const Stereo& { return kSilentFrame; };
    const auto voice = [&](std::size_t i) -> const Stereo& { return voice_[i]; };
    const auto returns = [&](std::size_t i) -> const Stereo& { return returns_[i]; };
    if (clickQuiet_.silent && talkQuiet_.silent) {
        const auto silence = [](std::size_t) { return 0.0F; };
        const bool voiceSilent = voiceHeld_.covers(block.frames);
        if (voiceSilent && returnsSilent_) {
            sum(silentFrames, silentFrames, silence, silence);
        } else if (voiceSilent) {
            sum(silentFrames, returns, silence, silence);
        } else if (returnsSilent_) {
            sum(voice, silentFrames, silence, silence);
        } else {
            sum(voice, returns, silence, silence);
        }
        return false;
    }
    sum(voice, returns, [&](std::size_t i) { return click_[i]; }, [&](std::size_t i) { return talk_[i]; });
    return false;
}

/// Only where a sample is loud enough to count: a silent signal adds nothing to its sums, and a block in which no
/// member has such a sample leaves them as they were without a pass over its frames.
ZV_CYCLE_CODE void MixChain::meterResting(const Block& block, std::span<const float> io) noexcept {
    return build_ == LoopBuild::wide ? meterRestingWidely(block, io) : meterRestingPlainly(block, io);
}

ZV_CYCLE_CODE void MixChain::meterRestingPlainly(const Block& block, std::span<const float> io) noexcept {
    meterRestingIn(block, io);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY void MixChain::meterRestingWidely(const Block& block,
                                                                std::span<const float> io) noexcept {
    meterRestingIn(block, io);
}

inline void MixChain::meterRestingIn(const Block& block, std::span<const float> io) noexcept {
    OutputSums sums = mix_.meters->running<output_meter::talk + 1>();
    const std::size_t frames = block.frames;
    // A sounding block's music is most often told by its first frame, without the pass.
    const auto musicSounds = [&]() __attribute__((always_inline)) {
        if (frames > 0 && (isLoudEnough(io[0]) || isLoudEnough(io[1]))) return true;
        const auto music = louderChannels(loudLanes(io.first(frames * kStereo)));
        return music[0] || music[1];
    };
    // The voice's meter reads the louder channel of each frame, which is loud only where one of them is. Looked at
    // only when the music is too quiet to let the block in on its own, as the click is.
    const auto voiceSounds = [&]() __attribute__((always_inline)) {
        if (voiceHeld_.covers(frames)) return false;
        const auto voice = louderChannels(loudLanes(std::span<const Stereo>(voice_).first(frames)));
        return voice[0] || voice[1];
    };
    // Positive zeros are not loud enough to count.
    const auto mono = [&](const Buffer<float>& samples, const Quiet& quiet) __attribute__((always_inline)) {
        return !quiet.silent &&
               std::ranges::any_of(loudLanes(std::span<const float>(samples).first(frames)),
                                   [](std::uint32_t lane) __attribute__((always_inline)) { return lane != 0; });
    };
    if (musicSounds() || voiceSounds() || mono(click_, clickQuiet_)) {
        const auto musicFrames = io.first(frames * kStereo);
        const auto voiceFrames = std::span<const Stereo>(voice_).first(frames);
        // A silent click's +0 counts for nothing, and its buffer is left alone.
        if (clickQuiet_.silent) {
            meterSideBySide(sums, musicFrames, voiceFrames, [](std::size_t) { return 0.0F; });
        } else {
            meterSideBySide(sums, musicFrames, voiceFrames, [&](std::size_t i) { return click_[i]; });
        }
    }
    if (mono(talk_, talkQuiet_)) {
        for (std::size_t i = 0; i < frames; ++i) meter(sums, output_meter::talk, talk_[i]);
    }
    mix_.meters->keep(sums);
    mix_.meters->endBlock(static_cast<std::uint32_t>(block.frames));
}

ZV_CYCLE_CODE void MixChain::measureOutput(std::span<const float> io) noexcept {
    return build_ == LoopBuild::wide ? measureOutputWidely(io) : measureOutputPlainly(io);
}

ZV_CYCLE_CODE void MixChain::measureOutputPlainly(std::span<const float> io) noexcept {
    measureOutputIn(io);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY void MixChain::measureOutputWidely(std::span<const float> io) noexcept {
    measureOutputIn(io);
}

inline void MixChain::measureOutputIn(std::span<const float> samples) noexcept {
    // Whole frames only: a last lone sample is half of a frame that never came.
    const std::span<const float> io = samples.first(samples.size() - samples.size() % kStereo);
    if (isSilent(io)) return measureSilence(io.size() / kStereo);
    // Stretch by stretch up to the end of each RMS window, with the same sums in the same order as frame by frame,
    // and the peak kept from the same reading. The squares are never below 0, so a sum that is a NaN took one from a
    // left of this block, or from before it: such a block has its peak taken again frame by frame.
    const std::uint32_t framesPerRms = std::max(mix_.sampleRate / 2, 1U);
    bool leftMayBeNaN = false;
    OutputPeaks peaks;
    for (std::size_t at = 0; at < io.size();) {
        const std::size_t frames = std::min<std::size_t>((io.size() - at) / kStereo, framesPerRms - rmsFrames_);
        const double squares = addLeftSquares(io.subspan(at, frames * kStereo), leftSquares_, peaks);
        at += frames * kStereo;
        leftMayBeNaN = leftMayBeNaN || std::isnan(squares);
        leftSquares_ = squares;
        rmsFrames_ += static_cast<std::uint32_t>(frames);
        if (rmsFrames_ < framesPerRms) continue;
        mix_.outputRms.store(static_cast<float>(std::sqrt(leftSquares_ / rmsFrames_)), std::memory_order_relaxed);
        leftSquares_ = 0;
        rmsFrames_ = 0;
    }
    const float peak = leftMayBeNaN ? peakFrameByFrame(io) : peaks.peak();
    mix_.outputPeakMillionths.store(saturatingCast<std::uint32_t>(std::min<double>(peak, kLargestPeak) * 1e6),
                                    std::memory_order_relaxed);
}

/// What the loop of `measureOutput` gives for zeros, which add nothing to the squares and raise no peak.
void MixChain::measureSilence(std::size_t frames) noexcept {
    const std::uint32_t framesPerRms = std::max(mix_.sampleRate / 2, 1U);
    while (frames >= framesPerRms - rmsFrames_) {
        frames -= framesPerRms - rmsFrames_;
        mix_.outputRms.store(static_cast<float>(std::sqrt(leftSquares_ / framesPerRms)), std::memory_order_relaxed);
        leftSquares_ = 0;
        rmsFrames_ = 0;
    }
    rmsFrames_ += static_cast<std::uint32_t>(frames);
    mix_.outputPeakMillionths.store(0, std::memory_order_relaxed);
}

void MixChain::publishState() noexcept {
    mix_.dimPerMille.store(saturatingRound<std::uint32_t>(dimmer_.state() * 1000), std::memory_order_relaxed);
    mix_.talkActive.store(dimmer_.producerTalks(), std::memory_order_relaxed);
    mix_.gainReductionDb.store(compressor_.gainReductionDb(), std::memory_order_relaxed);
}

} // namespace zv::dsp
