#pragma once

#include "engine/dsp/effects/biquad.h"
#include "engine/dsp/effects/smoothing.h"

#include <span>

namespace zv::dsp {

/// A shelf or a bell. While flat it is out of the signal path, bit for bit.
class EqBand {
public:
    /// The position of each control, 0 to 1.
    struct Controls {
        FilterShape shape = FilterShape::peaking;
        float frequency = 0;
        float gain = 0;
        float q = 0;
    };

    EqBand(double lowestHz, double span) noexcept : lowestHz_(lowestHz), span_(span) {}

    /// As `Equalizer::process`.
    bool process(const Block& block, const Controls& wanted, std::span<Stereo> voice, bool voiceIsSilent) noexcept;

private:
    void eqb_blk(const Block& block, const Controls& wanted) noexcept;
    [[nodiscard]] BiquadCoefficients coefficientsAt(float gain, double rate) const noexcept;

    double lowestHz_;
    double span_;
    Controls reached_;
    bool bypassed_ = true;
    Biquad filter_;
};

/// The EQ's high-pass, which has no flat setting and so fades in and out.
class EqHighPass {
public:
    /// As `Equalizer::process`.
    bool process(const Block& block, std::span<Stereo> voice, bool voiceIsSilent) noexcept;

private:
    float frequency_ = 0;
    Ramp wet_;
    bool bypassed_ = true;
    Biquad filter_;
};

/// A band's gain has two knobs, the EQ's own and a simple tone control. The one that moved last holds.
class EqGainSource {
public:
    [[nodiscard]] float eq_gsrc(bool firstBlock, float eqGain, float tone) noexcept;

private:
    float lastEqGain_ = 0;
    float lastTone_ = 0;
    bool followsTone_ = false;
};

/// High-pass, low, mid and high band on the performer's voice.
class Equalizer {
public:
    /// `voiceIsSilent` says that every frame of `voice` is known to be +0, so that a stage out of the signal path
    /// need not look at it. Returns whether every stage left the voice as it was.
    bool process(const Block& block, std::span<Stereo> voice, bool voiceIsSilent = false) noexcept;

private:
    EqHighPass highPass_;
    EqBand low_{40, 20};    // 40 to 800 Hz
    EqBand mid_{200, 25};   // 200 Hz to 5 kHz
    EqBand high_{1000, 16}; // 1 to 16 kHz
    EqGainSource lowGain_;
    EqGainSource highGain_;
};

} // namespace zv::dsp
