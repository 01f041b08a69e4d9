#include "engine/dsp/effects/compressor.h"

#include "engine/dsp/effects/decibels.h"
#include "engine/util/cycle_code.h"
#include "engine/util/independent_loop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zv::dsp {
namespace {

constexpr float kNoMakeUp = 0.2F;
constexpr float kSilentEnvelope = 1e-9F;
constexpr float kSilentLevelDb = -180;
constexpr double kMeterFallSeconds = 0.3;
constexpr float kSmallestShownDb = 0.05F;

double attackSeconds(float control) noexcept {
    return exponentialLaw(control, 0.0005, 100);
}

double releaseSeconds(float control) noexcept {
    return exponentialLaw(control, 0.03, 20);
}

float detailRatioOf(float control) noexcept {
    return static_cast<float>(exponentialLaw(control, 1.5, 6.6667));
}

float oneKnobRatio(float amount) noexcept {
    return 1 + 7 * amount;
}

float thresholdDb(float amount) noexcept {
    return -6 - 24 * amount;
}

float extraMakeUpDb(float control) noexcept {
    return std::abs(control - kNoMakeUp) <= 1e-6F ? 0 : 30 * control - 6;
}

// The wide build's groups of eight: every function that takes or gives one is inlined into that build, so that no
// call passes one between the two builds, whose registers for it differ.
#pragma clang diagnostic ignored "-Wpsabi"
using Oct = float __attribute__((ext_vector_type(8)));

/// `maxOf` of quads, for eight lanes.
[[gnu::always_inline]] Oct maxOf(Oct a, Oct b) noexcept {
    using OctBits = decibels_detail::BitsOf<Oct>;
    const auto takeB = std::bit_cast<OctBits>(a < b);
    return std::bit_cast<Oct>((std::bit_cast<OctBits>(b) & takeB) | (std::bit_cast<OctBits>(a) & ~takeB));
}

/// Whether every frame's `peak()` is 0, without a branch for each frame: a left of ±0, and a right of ±0 or a NaN,
/// since the peak of a frame whose right is a NaN is its left's.
bool peaksAreZero(std::span<const Stereo> voice) noexcept {
    std::uint32_t sounding = 0;
    ZV_INDEPENDENT_ITERATIONS
    for (const Stereo frame : voice)
        sounding |= static_cast<std::uint32_t>(frame.left != 0) | static_cast<std::uint32_t>(std::abs(frame.right) > 0);
    return sounding == 0;
}

} // namespace

ZV_CYCLE_CODE bool Compressor::process(const Block& block, std::span<Stereo> voice, bool voiceIsSilent) noexcept {
    beginBlock(block);
    float deepestDb = 0;
    // Silence leaves a closed detector closed and reduces nothing, at any gain: only the controls move on.
    const bool silent = envelope_ == 0 && (voiceIsSilent || peaksAreZero(voice));
    if (!silent && controlsRest()) {
        deepestDb = compressResting(voice);
    } else {
        for (Stereo& frame : silent ? std::span<Stereo>() : voice) {
            followEnvelope(frame.peak());
            advanceControls(block.levelStep);
            if (enable_ == 0) continue;
            const Setting setting(*this);
            followQuietLevel(setting.thresholdDb);
            deepestDb = std::max(deepestDb, compress(frame, setting));
        }
    }
    // Once at rest the controls stay there, and the block's remaining frames would change nothing.
    for (std::size_t i = 0; silent && i < voice.size() && !controlsRest(); ++i) advanceControls(block.levelStep);

    meterDb_ = std::max(deepestDb, static_cast<float>(meterDb_ * meterFall(block)));
    if (meterDb_ < kSmallestShownDb) meterDb_ = 0;
    return silent;
}

ZV_CYCLE_CODE Compressor::Setting::Setting(const Compressor& compressor) noexcept
    : enable(compressor.enable_),
      thresholdDb(zv::dsp::thresholdDb(compressor.amount_.value())),
      slope(1 - 1 / compressor.ratio()),
      // Half of what a full-scale signal would lose.
      automaticMakeUpDb(-0.5F * thresholdDb * slope),
      extraMakeUpDb(zv::dsp::extraMakeUpDb(compressor.makeUp_.value())) {}

// Inline in the loops over a block's frames: a call for each frame took a sixth of the compressor's own instructions.
inline float Compressor::compress(Stereo& frame, const Setting& setting) noexcept {
    const float reductionDb = setting.slope * std::max(levelDb() - setting.thresholdDb, 0.0F);
    frame = frame * gainOf(setting.enable * (setting.automaticMakeUpDb - reductionDb + setting.extraMakeUpDb));
    return setting.enable * reductionDb;
}

/// While every control rests the setting holds for the whole block, and only the detector moves.
ZV_CYCLE_CODE float Compressor::compressResting(std::span<Stereo> voice) noexcept {
    return build_ == LoopBuild::wide ? compressRestingWidely(voice) : compressRestingPlainly(voice);
}

ZV_CYCLE_CODE float Compressor::compressRestingPlainly(std::span<Stereo> voice) noexcept {
    return compressRestingIn<LoopBuild::plain>(voice);
}

ZV_CYCLE_CODE ZV_BUILT_WIDELY float Compressor::compressRestingWidely(std::span<Stereo> voice) noexcept {
    return compressRestingIn<LoopBuild::wide>(voice);
}

template <LoopBuild build>
inline float Compressor::compressRestingIn(std::span<Stereo> voice) noexcept {
    if (enable_ == 0) {
        const float envelopeBefore = envelope_;
        for (const Stereo frame : voice) envelope_ = envelopeAfter(frame.peak());
        if (envelopeWentBad()) [[unlikely]] {
            envelope_ = envelopeBefore;
            for (const Stereo frame : voice) followEnvelope(frame.peak());
        }
        return 0;
    }
    const Setting setting(*this);
    followQuietLevel(setting.thresholdDb);
    float deepestDb = 0;
    // What `compress` does for each frame, a group of four or eight frames at a time once the detector has followed
    // them. Each place of a group keeps the deepest reduction of its own frames, which the block's deepest is the
    // deepest of: a NaN, which `std::max` passes over, is passed over there too.
    // Laid inline in the loops below: as a call it cost the loop a ninth more instructions.
    const auto gainsOfGroup = [&]<typename Floats>(Floats envelopes, Floats& shownDb) __attribute__((always_inline)) {
        const Floats reductionDb = setting.slope * maxOf(levelsDb(envelopes) - setting.thresholdDb, Floats(0));
        shownDb = setting.enable * reductionDb;
        return gainsOf(setting.enable * (setting.automaticMakeUpDb - reductionDb + setting.extraMakeUpDb));
    };
    static_assert(sizeof(Stereo) == 2 * sizeof(float));
    // Whole groups of `Floats`' lanes from frame `at` on, as many as the block holds; returns where they end.
    const auto compressGroups = [&]<typename Floats>(std::size_t at) __attribute__((always_inline)) {
        constexpr std::size_t kGroup = decibels_detail::kLanes<Floats>;
        Floats deepest = 0;
        for (; at + kGroup <= voice.size(); at += kGroup) {
            const float envelopeBefore = envelope_;
            Floats envelopes;
            for (std::size_t i = 0; i < kGroup; ++i) {
                envelope_ = envelopeAfter(voice[at + i].peak());
                envelopes[i] = envelope_;
            }
            // The last of the group tells whether a frame of it was bad, and only then are they followed again.
            if (envelopeWentBad()) [[unlikely]] {
                envelope_ = envelopeBefore;
                for (std::size_t i = 0; i < kGroup; ++i) {
                    followEnvelope(voice[at + i].peak());
                    envelopes[i] = envelope_;
                }
            }
            Floats shownDb;
            const Floats gains = gainsOfGroup(envelopes, shownDb);
            deepest = maxOf(deepest, shownDb);
            // Half a group's frames a vector, each frame's gain on both of its sides.
            std::array<Floats, 2> frames;
            std::memcpy(frames.data(), &voice[at], sizeof frames);
            if constexpr (kGroup == 8) {
                frames[0] *= __builtin_shufflevector(gains, gains, 0, 0, 1, 1, 2, 2, 3, 3);
                frames[1] *= __builtin_shufflevector(gains, gains, 4, 4, 5, 5, 6, 6, 7, 7);
            } else {
                frames[0] *= __builtin_shufflevector(gains, gains, 0, 0, 1, 1);
                frames[1] *= __builtin_shufflevector(gains, gains, 2, 2, 3, 3);
            }
            std::memcpy(&voice[at], frames.data(), sizeof frames);
        }
        for (std::size_t i = 0; i < kGroup; ++i) deepestDb = std::max(deepestDb, deepest[i]);
        return at;
    };
    std::size_t at = 0;
    if constexpr (build == LoopBuild::wide) at = compressGroups.template operator()<Oct>(at);
    at = compressGroups.template operator()<Quad>(at);
    // A block's last frames short of four: the lanes past them hold the envelope that they end with, and give nothing.
    if (at < voice.size()) {
        Quad envelopes;
        for (std::size_t i = 0; i < kQuadLanes; ++i) {
            if (at + i < voice.size()) followEnvelope(voice[at + i].peak());
            envelopes[i] = envelope_;
        }
        Quad shownDb;
        const Quad gains = gainsOfGroup(envelopes, shownDb);
        for (std::size_t i = 0; at + i < voice.size(); ++i) {
            voice[at + i] = voice[at + i] * gains[i];
            deepestDb = std::max(deepestDb, shownDb[i]);
        }
    }
    return deepestDb;
}

double Compressor::meterFall(const Block& block) noexcept {
    if (block.frames != fallFrames_ || block.rate != fallRate_) {
        fallFrames_ = block.frames;
        fallRate_ = block.rate;
        fall_ = std::exp(-static_cast<double>(block.frames) / (kMeterFallSeconds * block.rate));
    }
    return fall_;
}

inline void Compressor::followQuietLevel(float threshold) noexcept {
    if (threshold != quietThresholdDb_) {
        quietThresholdDb_ = threshold;
        quietEnvelope_ = gainOfDecibels(threshold - 1);
    }
}

/// A level a decibel or more below the threshold reduces nothing, whatever its exact value.
template <typename Floats>
inline Floats Compressor::levelsDb(Floats envelopes) const noexcept {
    const decibels_detail::IntsOf<Floats> heard = ~(envelopes <= quietEnvelope_) & (envelopes > kSilentEnvelope);
    if (!decibels_detail::anyOf(heard)) return kSilentLevelDb;
    return decibels_detail::chosen(heard, decibelsOf(envelopes), Floats(kSilentLevelDb));
}

float Compressor::levelDb() const noexcept {
    return levelsDb(Quad(envelope_))[0];
}

float Compressor::gainOf(float decibels) noexcept {
    if (decibels != lastGainDb_) {
        lastGainDb_ = decibels;
        lastGain_ = gainsOf(Quad(decibels))[0];
    }
    return lastGain_;
}

ZV_CYCLE_CODE void Compressor::beginBlock(const Block& block) noexcept {
    if (block.follow(attackControl_, Param::cp_att)) {
        attack_ = static_cast<float>(smootherCoefficient(attackSeconds(attackControl_), block.rate));
    }
    if (block.follow(releaseControl_, Param::cp_rel)) {
        release_ = static_cast<float>(smootherCoefficient(releaseSeconds(releaseControl_), block.rate));
    }
    amount_.aim(block.params[Param::comp], block);
    makeUp_.aim(block.params[Param::cp_mk], block);
    if (block.first) enable_ = amount_.target() > 0 ? 1 : 0;

    // While it fades out, the detail ratio stays where it was: its control's 0 means "none", not a ratio.
    const float detail = block.params[Param::cp_ratio];
    if (detail > 0) detailTarget_ = detail;
    if (detail > 0 && detailBlend_.value() == 0) {
        detailControl_ = detail;
        detailRatio_ = detailRatioOf(detail);
    }
    detailBlend_.aim(detail > 0 ? 1 : 0, block);
}

void Compressor::advanceControls(float step) noexcept {
    const bool isOn = amount_.target() > 0;
    amount_.next(step);
    if (makeUp_.restsAt(kNoMakeUp) && detailBlend_.restsAt(0)) {
        // The one knob needs no fade of its own: near 0 its ratio is 1.
        enable_ = isOn || amount_.value() > 0 ? 1 : 0;
        return;
    }
    enable_ = moveToward(enable_, isOn ? 1 : 0, step);
    makeUp_.next(step);
    detailBlend_.next(step);
    if (detailControl_ != detailTarget_) {
        detailControl_ = moveToward(detailControl_, detailTarget_, step);
        detailRatio_ = detailRatioOf(detailControl_);
    }
}

bool Compressor::controlsRest() const noexcept {
    // Bit for bit, which tells -0 from 0 as the next step would.
    const auto same = [](float left, float right) {
        return std::bit_cast<std::uint32_t>(left) == std::bit_cast<std::uint32_t>(right);
    };
    const auto rests = [&](const Ramp& ramp) { return same(ramp.value(), ramp.target()); };
    const bool isOn = amount_.target() > 0;
    if (!rests(amount_)) return false;
    if (makeUp_.restsAt(kNoMakeUp) && detailBlend_.restsAt(0)) {
        return same(enable_, isOn || amount_.value() > 0 ? 1 : 0);
    }
    return same(enable_, isOn ? 1 : 0) && rests(makeUp_) && rests(detailBlend_) && detailControl_ == detailTarget_;
}

/// A sample that is not a number, or is infinite, tells nothing of the voice's level and is passed over: followed, it
/// would leave the envelope a NaN for good, and with it the voice at its make-up gain, uncompressed, from then on
/// (after an infinity, the meter at an endless reduction too).
inline void Compressor::followEnvelope(float peak) noexcept {
    if (const float next = envelopeAfter(peak); std::isfinite(next)) envelope_ = next;
}

inline float Compressor::envelopeAfter(float peak) const noexcept {
    return flushed(envelope_ + (peak > envelope_ ? attack_ : release_) * (peak - envelope_));
}

inline bool Compressor::envelopeWentBad() const noexcept {
    // The envelope is never below 0.
    return !(envelope_ <= std::numeric_limits<float>::max());
}

float Compressor::ratio() const noexcept {
    return crossfade(oneKnobRatio(amount_.value()), detailRatio_, detailBlend_.value());
}

} // namespace zv::dsp
