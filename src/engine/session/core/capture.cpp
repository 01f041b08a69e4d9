#include "engine/session/core/capture.h"

#include "engine/dsp/effects/quad.h"
#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/loop_build.h"
#include "engine/util/saturate.h"
#include "engine/util/silence.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace zv {
namespace core {
namespace {

constexpr double kLargestGainDb = 20;
constexpr double kGainRampSeconds = 0.02;

float linearGain(float decibels) {
    return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

/// Up to a second that the card skipped is filled with zeros. Any other jump begins a new card epoch.
void followCardTime(zv_perf& perf, std::uint64_t firstFrame) {
    TakeRecord& take = perf.take;
    const std::uint64_t expected = take.captureNext.load(std::memory_order_relaxed);
    if (take.cardEpoch == 0 || firstFrame < expected || firstFrame - expected > perf.format.rate) {
        // The blackbox may not have written the last frames of the epoch that ends here; they stay in the ring, and
        // it learns where they end from the record of the epoch, made first.
        if (const std::uint32_t ending = take.cardEpoch.load(std::memory_order_relaxed); ending != 0)
            take.endedEpochs.record(ending, {take.captureStart.load(std::memory_order_relaxed), expected});
        take.captureStart.store(firstFrame, std::memory_order_release);
        take.captureNext.store(firstFrame, std::memory_order_release);
        ++take.cardEpoch;
    } else if (const std::uint64_t skipped = firstFrame - expected; skipped > 0) {
        zv_fring_zero(take.ring, expected, skipped);
        zv_fring_zero(perf.capture.monitorRing, expected, skipped);
        perf.capture.skippedFrames += skipped;
        take.skips.record(expected, skipped);
    }
}

void measureZeroRun(Capture& capture, std::span<const float> samples, bool silent) {
    if (silent) {
        capture.zeroRunFrames.store(capture.zeroRunFrames.load() + samples.size() / kStereo, std::memory_order_relaxed);
        return;
    }
    const auto lastSound = std::find_if(samples.rbegin(), samples.rend(), [](float sample) { return sample != 0; });
    const std::uint64_t trailingFrames = static_cast<std::uint64_t>(lastSound - samples.rbegin()) / kStereo;
    const std::uint64_t before = lastSound == samples.rend() ? capture.zeroRunFrames.load() : 0;
    capture.zeroRunFrames.store(before + trailingFrames, std::memory_order_relaxed);
}

void noteMuteEdge(MuteLog& mutes, std::uint64_t frame, bool muted) {
    const std::int64_t since = mutes.openSince.load(std::memory_order_relaxed);
    if (muted && since == MuteLog::kNone) {
        mutes.openSince.store(static_cast<std::int64_t>(frame), std::memory_order_release);
    } else if (!muted && since != MuteLog::kNone) {
        mutes.openSince.store(MuteLog::kNone, std::memory_order_release);
        mutes.finished.record(static_cast<std::uint64_t>(since), frame - static_cast<std::uint64_t>(since));
    }
}

// The loops over a block's samples while the gains rest, the rings' and the input meters', are built twice, as the
// mix's meters are (`loop_build.h`): what they call here is laid inline into each build.

/// While neither gain moves, every frame of the block is treated alike, and the rings take it stretch by stretch.
/// Returns whether the take holds the card's samples as they came, copied bit for bit.
[[gnu::always_inline]] inline bool steadyIn(zv_perf& perf, std::uint64_t firstFrame, const IoBlock& block, float gain) {
    Capture& capture = perf.capture;
    const bool muted = capture.microphone.gain < 1;
    noteMuteEdge(capture.mutes, firstFrame, muted);
    zv_fring& take = perf.take.ring;
    zv_fring& heard = capture.monitorRing;
    // A copy, which the stores into the rings cannot touch: the loop below then runs several samples at once.
    const Fade microphone = capture.microphone;
    for (std::uint64_t done = 0; done < block.frames;) {
        const std::uint64_t takeSlot = (firstFrame + done) & take.mask;
        const std::uint64_t heardSlot = (firstFrame + done) & heard.mask;
        const std::uint64_t count = std::min({block.frames - done, take.size - takeSlot, heard.size - heardSlot});
        const float* raw = block.input.data() + done * kStereo;
        float* taken = take.samples.data() + takeSlot * kStereo;
        float* monitored = heard.samples.data() + heardSlot * kStereo;
        const std::size_t samples = count * kStereo;
        if (muted) {
            std::fill_n(taken, samples, 0.0F);
        } else {
            std::copy_n(raw, samples, taken);
        }
        // `Fade::applied` for each sample, with the fade's test taken once for the stretch.
        if (microphone.gain == 0) {
            std::fill_n(monitored, samples, 0.0F);
        } else {
            for (std::size_t at = 0; at < samples; ++at) monitored[at] = microphone.gain * (gain * raw[at]);
        }
        done += count;
    }
    if (muted) capture.mutes.frames += block.frames;
    return !muted;
}

ZV_CYCLE_CODE bool rt_mic_steady_plainly(zv_perf& perf, std::uint64_t firstFrame, const IoBlock& block, float gain) {
    return steadyIn(perf, firstFrame, block, gain);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY bool rt_mic_steady_widely(zv_perf& perf, std::uint64_t firstFrame, const IoBlock& block,
                                                        float gain) {
    return steadyIn(perf, firstFrame, block, gain);
}

bool rt_mic_steady(zv_perf& perf, std::uint64_t firstFrame, const IoBlock& block, float gain) {
    return perf.capture.build == LoopBuild::wide ? rt_mic_steady_widely(perf, firstFrame, block, gain)
                                                 : rt_mic_steady_plainly(perf, firstFrame, block, gain);
}

/// The headphones fade, but the take is either the card's sample or zero: the producer never gets a scaled one.
/// Returns whether the take holds the card's samples as they came, as `rt_mic_steady`.
bool rt_mic(zv_perf& perf, std::uint64_t firstFrame, const IoBlock& block) {
    Capture& capture = perf.capture;
    const float target = perf.control.realtime().isOn(Param::mic) ? 1 : 0;
    const float step = Fade::stepFor(perf.format.rate);
    const std::optional<float> steadyGain = capture.gain.steadyGain();
    if (steadyGain && std::bit_cast<std::uint32_t>(capture.microphone.gain) == std::bit_cast<std::uint32_t>(target)) {
        return rt_mic_steady(perf, firstFrame, block, *steadyGain);
    }
    std::uint64_t mutedFrames = 0;

    for (std::uint32_t offset = 0; offset < block.frames; ++offset) {
        const std::uint64_t frame = firstFrame + offset;
        const float gain = capture.gain.nextGain();
        const bool muted = capture.microphone.advance(target, step) < 1;
        noteMuteEdge(capture.mutes, frame, muted);
        if (muted) ++mutedFrames;
        for (std::size_t channel = 0; channel < kStereo; ++channel) {
            const float raw = block.input[offset * kStereo + channel];
            perf.take.ring.frame(frame)[channel] = muted ? 0 : raw;
            capture.monitorRing.frame(frame)[channel] = capture.microphone.applied(gain * raw);
        }
    }
    if (mutedFrames > 0) capture.mutes.frames += mutedFrames;
    return false;
}

// The wide build's eight lanes: every function that takes or gives them is inlined into that build, so that no call
// passes them between the two builds, whose registers for them differ.
#pragma clang diagnostic ignored "-Wpsabi"
using Oct = float __attribute__((ext_vector_type(8)));
using OctBits = std::uint32_t __attribute__((ext_vector_type(8)));

[[gnu::always_inline]] Oct magnitudes(Oct value) noexcept {
    return std::bit_cast<Oct>(std::bit_cast<OctBits>(value) & 0x7fffffffU);
}

/// `dsp::maxOf` for eight lanes.
[[gnu::always_inline]] Oct maxOf(Oct a, Oct b) noexcept {
    const auto takeB = std::bit_cast<OctBits>(a < b);
    return std::bit_cast<Oct>((std::bit_cast<OctBits>(b) & takeB) | (std::bit_cast<OctBits>(a) & ~takeB));
}

/// The card's two sides and the take's, frame by frame, with the four members side by side, one a lane: each lane
/// does what `MeterGroup::Running::add` does, in the same order, and the take is read from its ring stretch by
/// stretch up to the ring's end, unless it holds the card's samples bit for bit.
template <LoopBuild build>
[[gnu::always_inline]] inline void meterIn(MeterGroup& meters, const zv_fring& takeRing, std::uint64_t firstFrame,
                                           const IoBlock& block, bool silent, bool takeIsInput) {
    // Zeros leave every peak and every sum as it was, and the take of a silent block is silent as well.
    if (silent) return meters.endBlock(block.frames);
    static_assert(input_meter::rawRight == input_meter::rawLeft + 1 &&
                  input_meter::takeLeft == input_meter::rawLeft + 2 &&
                  input_meter::takeRight == input_meter::rawLeft + 3);
    auto sums = meters.running<input_meter::takeRight + 1>();
    dsp::Quad peak = dsp::loadQuad(&sums.peak[input_meter::rawLeft]);
    dsp::Quad squares = dsp::loadQuad(&sums.squares[input_meter::rawLeft]);
    // In the wide build, a take that holds the card's samples gives its lanes the same bits as the card's: each frame
    // is read once, for both. The plain build reads both, which takes fewer instructions there than making two
    // frames of one.
    const bool readOnce = build == LoopBuild::wide && takeIsInput;
    std::size_t read = 0;
    if constexpr (build == LoopBuild::wide) {
        // Two frames at once, a half of eight lanes each. A peak is the largest of magnitudes, which any order
        // gives alike, so each half keeps one; the squares are added half after half, frame after frame.
        Oct peaks = __builtin_shufflevector(peak, peak, 0, 1, 2, 3, 0, 1, 2, 3);
        for (; readOnce && read + 2 * kStereo <= block.frames * kStereo; read += 2 * kStereo) {
            const dsp::Quad pair = dsp::loadQuad(block.input.data() + read);
            const Oct frames = __builtin_shufflevector(pair, pair, 0, 1, 0, 1, 2, 3, 2, 3);
            peaks = maxOf(peaks, magnitudes(frames));
            const Oct squared = frames * frames;
            squares += __builtin_shufflevector(squared, squared, 0, 1, 2, 3);
            squares += __builtin_shufflevector(squared, squared, 4, 5, 6, 7);
        }
        peak = dsp::maxOf(__builtin_shufflevector(peaks, peaks, 0, 1, 2, 3),
                          __builtin_shufflevector(peaks, peaks, 4, 5, 6, 7));
    }
    if (readOnce && read < block.frames * kStereo) {
        const float* raw = block.input.data() + read;
        const dsp::Quad sample = {raw[0], raw[1], raw[0], raw[1]};
        peak = dsp::maxOf(peak, dsp::magnitudes(sample));
        squares += sample * sample;
    }
    for (std::uint64_t done = 0; !readOnce && done < block.frames;) {
        const std::uint64_t slot = (firstFrame + done) & takeRing.mask;
        const std::uint64_t count = std::min<std::uint64_t>(block.frames - done, takeRing.size - slot);
        const float* raw = block.input.data() + done * kStereo;
        const float* taken = takeRing.samples.data() + slot * kStereo;
        for (std::size_t at = 0; at < count * kStereo; at += kStereo) {
            const dsp::Quad sample = {raw[at], raw[at + 1], taken[at], taken[at + 1]};
            peak = dsp::maxOf(peak, dsp::magnitudes(sample));
            squares += sample * sample;
        }
        done += count;
    }
    dsp::storeQuad(&sums.peak[input_meter::rawLeft], peak);
    dsp::storeQuad(&sums.squares[input_meter::rawLeft], squares);
    meters.keep(sums);
    meters.endBlock(block.frames);
}

ZV_CYCLE_CODE void rt_meter_in_plainly(MeterGroup& meters, const zv_fring& takeRing, std::uint64_t firstFrame,
                                       const IoBlock& block, bool silent, bool takeIsInput) {
    meterIn<LoopBuild::plain>(meters, takeRing, firstFrame, block, silent, takeIsInput);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY void rt_meter_in_widely(MeterGroup& meters, const zv_fring& takeRing,
                                                      std::uint64_t firstFrame, const IoBlock& block, bool silent,
                                                      bool takeIsInput) {
    meterIn<LoopBuild::wide>(meters, takeRing, firstFrame, block, silent, takeIsInput);
}

void rt_meter_in(const Capture& capture, const zv_fring& takeRing, std::uint64_t firstFrame, const IoBlock& block,
                 bool silent, bool takeIsInput) {
    return capture.build == LoopBuild::wide
               ? rt_meter_in_widely(*capture.meters, takeRing, firstFrame, block, silent, takeIsInput)
               : rt_meter_in_plainly(*capture.meters, takeRing, firstFrame, block, silent, takeIsInput);
}

} // namespace

void InputGain::setDb(double decibels) noexcept {
    targetDb_ = std::isnan(decibels) ? 0 : static_cast<float>(std::clamp(decibels, -kLargestGainDb, kLargestGainDb));
}

void InputGain::startAtDb(double decibels) noexcept {
    setDb(decibels);
    rampingToDb_ = targetDb_;
    gain_ = targetGain_ = linearGain(rampingToDb_);
}

void InputGain::beginBlock(std::uint32_t rate) noexcept {
    const float decibels = targetDb_;
    if (decibels == rampingToDb_) return;
    rampingToDb_ = decibels;
    targetGain_ = linearGain(decibels);
    stepsLeft_ = std::max(1U, saturatingRound<std::uint32_t>(rate * kGainRampSeconds));
    step_ = (targetGain_ - gain_) / static_cast<float>(stepsLeft_);
}

float InputGain::nextGain() noexcept {
    if (stepsLeft_ > 0) gain_ = --stepsLeft_ == 0 ? targetGain_ : gain_ + step_;
    return gain_;
}

ZV_CYCLE_CODE void captureBlock(zv_perf& perf, const IoBlock& block) noexcept {
    const auto firstFrame = saturatingRound<std::uint64_t>(block.inputTime);
    followCardTime(perf, firstFrame);
    const std::span input = block.input.first(block.frames * kStereo);
    const bool silent = isSilent(input);
    measureZeroRun(perf.capture, input, silent);
    perf.capture.gain.beginBlock(perf.format.rate);
    const bool takeIsInput = rt_mic(perf, firstFrame, block);
    if (perf.capture.meters) rt_meter_in(perf.capture, perf.take.ring, firstFrame, block, silent, takeIsInput);
    perf.take.captureNext.store(firstFrame + block.frames, std::memory_order_release);
}

} // namespace core

void zv_perf_set_in_gain_db(zv_perf& perf, double decibels) {
    perf.capture.gain.setDb(decibels);
}

ZV_ROUND_CODE float zv_perf_in_gain_db(const zv_perf& perf) {
    return perf.capture.gain.db();
}

void zv_perf_in_gain_start(zv_perf& perf, double decibels) {
    perf.capture.gain.startAtDb(decibels);
}

} // namespace zv
