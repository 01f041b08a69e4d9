#include "engine/dsp/effects/equalizer.h"

#include "engine/util/cycle_code.h"

namespace zv::dsp {
namespace {

constexpr float kFlat = 0.5F;
constexpr double kGainTravelDb = 24;
constexpr double kLowestQ = 0.3;
constexpr double kQSpan = 13.3333;
constexpr double kLowestHighPassHz = 20;
constexpr double kHighPassSpan = 20;

/// A biquad remembers two samples, so a bypassed one need see no more: of a voice known to be silent, not even those.
bool passBy(Biquad& filter, std::span<const Stereo> voice, bool voiceIsSilent) noexcept {
    const std::span<const Stereo> last = voice.last(std::min<std::size_t>(voice.size(), 2));
    if (voiceIsSilent) {
        for (std::size_t i = 0; i < last.size(); ++i) filter.passBy(Stereo{});
    } else {
        for (const Stereo frame : last) filter.passBy(frame);
    }
    return true;
}

FilterShape shapeOf(const Block& block, Param type, FilterShape shelf) noexcept {
    return block.params.isOn(type) ? FilterShape::peaking : shelf;
}

} // namespace

ZV_CYCLE_CODE bool EqBand::process(const Block& block, const Controls& wanted, std::span<Stereo> voice,
                                   bool voiceIsSilent) noexcept {
    eqb_blk(block, wanted);
    if (bypassed_) return passBy(filter_, voice, voiceIsSilent);
    for (Stereo& frame : voice) frame = filter_.process(frame);
    filter_.endBlock();
    return false;
}

ZV_CYCLE_CODE void EqBand::eqb_blk(const Block& block, const Controls& wanted) noexcept {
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

ZV_CYCLE_CODE bool EqHighPass::process(const Block& block, std::span<Stereo> voice, bool voiceIsSilent) noexcept {
    const float wanted = block.params[Param::eq_hp_f];
    const bool moved = block.follow(frequency_, wanted);
    wet_.aim(wanted > 0 ? 1 : 0, block);

    const bool wasBypassed = bypassed_;
    bypassed_ = frequency_ == 0 && wet_.restsAt(0);
    if (bypassed_) return passBy(filter_, voice, voiceIsSilent);
    if (wasBypassed || moved) {
        const double hertz = exponentialLaw(frequency_, kLowestHighPassHz, kHighPassSpan);
        const BiquadCoefficients coefficients = eq_coef(FilterShape::highPass, hertz, 0, 0, block.rate);
        wasBypassed ? filter_.jumpTo(coefficients) : filter_.glideTo(coefficients, block.frames);
    }
    for (Stereo& frame : voice) frame = crossfade(frame, filter_.process(frame), wet_.next(block.levelStep));
    filter_.endBlock();
    return false;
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

ZV_CYCLE_CODE bool Equalizer::process(const Block& block, std::span<Stereo> voice, bool voiceIsSilent) noexcept {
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
    // A stage in the signal path writes the voice, and the stages after it must look at what it wrote.
    bool untouched = highPass_.process(block, voice, voiceIsSilent);
    untouched = low_.process(block, low, voice, voiceIsSilent && untouched) && untouched;
    untouched = mid_.process(block, mid, voice, voiceIsSilent && untouched) && untouched;
    return high_.process(block, high, voice, voiceIsSilent && untouched) && untouched;
}

} // namespace zv::dsp
