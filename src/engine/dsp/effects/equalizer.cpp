#include "engine/dsp/effects/equalizer.h"

namespace zv::dsp {
namespace {

constexpr float kFlat = 0.5F;
constexpr double kGainTravelDb = 24;
constexpr double kLowestQ = 0.3;
constexpr double kQSpan = 13.3333;
constexpr double kLowestHighPassHz = 20;
constexpr double kHighPassSpan = 20;

/// A biquad remembers two samples, so a bypassed one need see no more.
void passBy(Biquad& filter, std::span<const Stereo> voice) noexcept {
    for (const Stereo frame : voice.last(std::min<std::size_t>(voice.size(), 2))) filter.passBy(frame);
}

FilterShape shapeOf(const Block& block, Param type, FilterShape shelf) noexcept {
    return block.params.isOn(type) ? FilterShape::peaking : shelf;
}

} // namespace

void EqBand::process(const Block& block, const Controls& wanted, std::span<Stereo> voice) noexcept {
    eqb_blk(block, wanted);
    if (bypassed_) return passBy(filter_, voice);
    for (Stereo& frame : voice) frame = filter_.process(frame);
    filter_.endBlock();
}

void EqBand::eqb_blk(const Block& block, const Controls& wanted) noexcept {
    const bool staysFlat = wanted.gain == kFlat && (block.first || reached_.gain == kFlat);
    bool changed = reached_.shape != wanted.shape;
    reached_.shape = wanted.shape;
    changed |= block.follow(reached_.frequency, wanted.frequency);
    changed |= block.follow(reached_.gain, wanted.gain);
    changed |= block.follow(reached_.q, wanted.q);

    // A filter that has just become flat is still ringing out.
    const bool wasBypassed = bypassed_;
    bypassed_ = staysFlat && (wasBypassed || filter_.isTransparent());
    if (bypassed_) return;
    if (wasBypassed) filter_.jumpTo(coefficientsAt(block.first ? reached_.gain : kFlat, block.rate));
    if (wasBypassed || changed) filter_.glideTo(coefficientsAt(reached_.gain, block.rate), block.frames);
}

BiquadCoefficients EqBand::coefficientsAt(float gain, double rate) const noexcept {
    return eq_coef(reached_.shape, exponentialLaw(reached_.frequency, lowestHz_, span_), (gain - kFlat) * kGainTravelDb,
                   exponentialLaw(reached_.q, kLowestQ, kQSpan), rate);
}

void EqHighPass::process(const Block& block, std::span<Stereo> voice) noexcept {
    const float wanted = block.params[Param::eq_hp_f];
    const bool moved = block.follow(frequency_, wanted);
    wet_.aim(wanted > 0 ? 1 : 0, block);

    const bool wasBypassed = bypassed_;
    bypassed_ = frequency_ == 0 && wet_.restsAt(0);
    if (bypassed_) return passBy(filter_, voice);
    if (wasBypassed || moved) {
        const double hertz = exponentialLaw(frequency_, kLowestHighPassHz, kHighPassSpan);
        const BiquadCoefficients coefficients = eq_coef(FilterShape::highPass, hertz, 0, 0, block.rate);
        wasBypassed ? filter_.jumpTo(coefficients) : filter_.glideTo(coefficients, block.frames);
    }
    for (Stereo& frame : voice) frame = crossfade(frame, filter_.process(frame), wet_.next(block.levelStep));
    filter_.endBlock();
}

float EqGainSource::eq_gsrc(bool firstBlock, float eqGain, float tone) noexcept {
    if (firstBlock) {
        followsTone_ = eqGain == kFlat && tone != kFlat;
    } else if (eqGain != lastEqGain_) {
        followsTone_ = false;
    } else if (tone != lastTone_) {
        followsTone_ = true;
    }
    lastEqGain_ = eqGain;
    lastTone_ = tone;
    return followsTone_ ? tone : eqGain;
}

void Equalizer::process(const Block& block, std::span<Stereo> voice) noexcept {
    const RealtimeParams& params = block.params;
    const EqBand::Controls low{.shape = shapeOf(block, Param::eq_lo_t, FilterShape::lowShelf),
                               .frequency = params[Param::eq_lo_f],
                               .gain = lowGain_.eq_gsrc(block.first, params[Param::eq_lo_g], params[Param::low]),
                               .q = params[Param::eq_lo_q]};
    const EqBand::Controls mid{.shape = FilterShape::peaking,
                               .frequency = params[Param::eq_mid_f],
                               .gain = params[Param::eq_mid_g],
                               .q = params[Param::eq_mid_q]};
    const EqBand::Controls high{.shape = shapeOf(block, Param::eq_hi_t, FilterShape::highShelf),
                                .frequency = params[Param::eq_hi_f],
                                .gain = highGain_.eq_gsrc(block.first, params[Param::eq_hi_g], params[Param::high]),
                                .q = params[Param::eq_hi_q]};
    highPass_.process(block, voice);
    low_.process(block, low, voice);
    mid_.process(block, mid, voice);
    high_.process(block, high, voice);
}

} // namespace zv::dsp
