#pragma once

#include "engine/dsp/effects/smoothing.h"

#include <array>
#include <cstddef>
#include <span>

namespace zv::dsp {

enum class FilterShape { lowShelf, highShelf, peaking, highPass };

/// Divided by a0. In double precision, which a 20 Hz corner at 96 kHz needs.
struct BiquadCoefficients {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;
};

/// The formulas of R. Bristow-Johnson's Audio EQ Cookbook. The high-pass is Butterworth: it ignores gain and Q.
[[nodiscard]] BiquadCoefficients eq_coef(FilterShape shape, double hertz, double gainDb, double q,
                                         double rate) noexcept;

/// A two-channel biquad in direct form I, the form that stays quiet while its coefficients move.
class Biquad {
public:
    void jumpTo(const BiquadCoefficients& coefficients) noexcept;
    /// Arrives with the last of `frames` samples.
    void glideTo(const BiquadCoefficients& coefficients, std::size_t frames) noexcept;

    Stereo process(Stereo input) noexcept {
        if (gliding_) advance();
        return {filter(history_[0], input.left), filter(history_[1], input.right)};
    }

    /// Remembers a sample that went past the filter, so that it can step in without a click.
    void passBy(Stereo input) noexcept;
    void forget() noexcept { history_ = {}; }
    void endBlock() noexcept;

    /// Its latest output was its latest input.
    [[nodiscard]] bool isTransparent() const noexcept;
    /// Its input and output were 0 for as long as it remembers, so that a 0 gives a 0 and changes nothing.
    [[nodiscard]] bool isSilent() const noexcept;

private:
    struct History {
        double x1 = 0;
        double x2 = 0;
        double y1 = 0;
        double y2 = 0;
    };

    float filter(History& past, double x) const noexcept {
        const double y = now_.b0 * x + now_.b1 * past.x1 + now_.b2 * past.x2 - now_.a1 * past.y1 - now_.a2 * past.y2;
        past = {x, past.x1, y, past.y1};
        return flushed(static_cast<float>(y));
    }

    void advance() noexcept;

    BiquadCoefficients now_;
    BiquadCoefficients target_;
    BiquadCoefficients delta_;
    bool gliding_ = false;
    std::array<History, 2> history_;
};

/// The high-pass of an effect: from 20 Hz up, and out of the signal path while its control is at 0.
class LowCut {
public:
    /// The control's travel multiplies the frequency by `span`.
    LowCut(Param param, double span) noexcept : param_(param), span_(span) {}

    void beginBlock(const Block& block) noexcept;
    Stereo process(Stereo input) noexcept { return active_ ? filter_.process(input) : input; }
    /// `process` for each frame in turn, in place; out of the signal path, without a look at each frame.
    void process(std::span<Stereo> frames) noexcept {
        if (!active_) return;
        for (Stereo& frame : frames) frame = filter_.process(frame);
    }
    void endBlock() noexcept { filter_.endBlock(); }
    /// Out of the signal path for this block: `process` gives its input back.
    [[nodiscard]] bool isBypassed() const noexcept { return !active_; }
    /// A 0 passes as a 0 and changes nothing but the gliding of the coefficients, which `endBlock` completes.
    [[nodiscard]] bool isSilent() const noexcept { return !active_ || filter_.isSilent(); }

private:
    Param param_;
    double span_;
    float control_ = 0;
    bool active_ = false;
    Biquad filter_;
};

} // namespace zv::dsp
