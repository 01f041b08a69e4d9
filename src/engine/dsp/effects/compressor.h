#pragma once

#include "engine/dsp/effects/quad.h"
#include "engine/dsp/effects/smoothing.h"
#include "engine/util/loop_build.h"

#include <limits>
#include <span>

namespace zv::dsp {

/// A hard-knee peak compressor with automatic make-up. One knob lowers the threshold and raises the ratio together;
/// the detail controls set attack and release, replace the ratio and add make-up.
class Compressor {
public:
    Compressor() = default;
    /// `build` is that of the loop over a block whose controls rest.
    explicit Compressor(LoopBuild build) noexcept : build_(build) {}

    /// `voiceIsSilent` says that every frame of `voice` is known to be +0, so that it need not be looked at. Returns
    /// whether it left the voice as it was.
    bool process(const Block& block, std::span<Stereo> voice, bool voiceIsSilent = false) noexcept;

    /// For the meter: the recent peak, falling away over 300 ms.
    [[nodiscard]] float gainReductionDb() const noexcept { return meterDb_; }

private:
    /// What the controls give one frame, apart from the detector.
    struct Setting {
        explicit Setting(const Compressor& compressor) noexcept;
        float enable;
        float thresholdDb;
        float slope;
        float automaticMakeUpDb;
        float extraMakeUpDb;
    };

    void beginBlock(const Block& block) noexcept;
    /// Gives the frame its gain, and returns the reduction it shows.
    float compress(Stereo& frame, const Setting& setting) noexcept;
    float compressResting(std::span<Stereo> voice) noexcept;
    float compressRestingPlainly(std::span<Stereo> voice) noexcept;
    float compressRestingWidely(std::span<Stereo> voice) noexcept;
    /// `compressResting` in either build, inlined into both with all that it calls: the wide build's laws go eight
    /// frames at a time, the plain build's four.
    template <LoopBuild build>
    [[gnu::always_inline]] float compressRestingIn(std::span<Stereo> voice) noexcept;
    void advanceControls(float step) noexcept;
    /// Whether `advanceControls` would leave every control as it is.
    [[nodiscard]] bool controlsRest() const noexcept;
    [[gnu::always_inline]] void followEnvelope(float peak) noexcept;
    /// What `followEnvelope` would make the envelope, a bad sample not passed over.
    [[gnu::always_inline]] [[nodiscard]] float envelopeAfter(float peak) const noexcept;
    /// Whether `envelopeAfter` made the envelope a NaN or an infinity, which it then stays whatever follows: a run of
    /// frames followed so tells by its last envelope whether a frame of it was bad, to be followed again.
    [[gnu::always_inline]] [[nodiscard]] bool envelopeWentBad() const noexcept;
    [[nodiscard]] float ratio() const noexcept;
    /// Finds the envelope below which a level is a decibel or more below `threshold`, when the threshold moved.
    [[gnu::always_inline]] void followQuietLevel(float threshold) noexcept;
    /// The detector's level, as `followQuietLevel` last left the threshold.
    [[nodiscard]] float levelDb() const noexcept;
    /// The same for four envelopes, or eight.
    template <typename Floats>
    [[gnu::always_inline]] [[nodiscard]] Floats levelsDb(Floats envelopes) const noexcept;
    [[nodiscard]] float gainOf(float decibels) noexcept;
    /// How far the meter falls over a block: the same for every block of a card.
    [[nodiscard]] double meterFall(const Block& block) noexcept;

    LoopBuild build_ = widestLoopBuild();
    float attackControl_ = 0;
    float releaseControl_ = 0;
    float attack_ = 0;
    float release_ = 0;
    float envelope_ = 0;

    Ramp amount_;
    Ramp makeUp_;
    Ramp detailBlend_; ///< From the one-knob ratio to the detail ratio.
    float detailTarget_ = 0;
    float detailControl_ = 0;
    float detailRatio_ = 1;
    float enable_ = 0;
    float meterDb_ = 0;

    // What the last samples asked for, since the same question comes for thousands of samples in a row.
    float quietThresholdDb_ = std::numeric_limits<float>::quiet_NaN();
    float quietEnvelope_ = 0;
    float lastGainDb_ = std::numeric_limits<float>::quiet_NaN();
    float lastGain_ = 1;
    std::size_t fallFrames_ = 0;
    double fallRate_ = 0;
    double fall_ = 1;
};

} // namespace zv::dsp
