#pragma once

/// What every stage of the mix uses to follow its controls without a click.

#include "engine/params/realtime_params.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>

namespace zv::dsp {

/// A control takes this long over its whole travel.
inline constexpr double kLevelRampSeconds = 0.02;

/// The step per sample that takes a value from 0 to 1 in `seconds`.
inline float rampStep(double seconds, double rate) noexcept {
    return static_cast<float>(1 / (seconds * rate));
}

/// Lands exactly on the target.
inline float moveToward(float value, float target, float step) noexcept {
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

/// Exact at both ends.
inline float crossfade(float from, float to, float position) noexcept {
    return (1 - position) * from + position * to;
}

/// Keeps a decaying state out of the denormal range, where arithmetic is a hundred times slower.
inline float flushed(float value) noexcept {
    return std::abs(value) < 1e-20F ? 0 : value;
}

/// What `flushed` gives, as a mask rather than a choice, which several samples can take at once.
inline float flushedWithoutBranch(float value) noexcept {
    const std::uint32_t keep = std::abs(value) < 1e-20F ? 0U : ~0U;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) & keep);
}

/// The coefficient of a one-pole filter, from its time constant or from its corner frequency.
inline double smootherCoefficient(double seconds, double rate) noexcept {
    return 1 - std::exp(-1 / (seconds * rate));
}
inline float lowPassCoefficient(double hertz, double rate) noexcept {
    return static_cast<float>(1 - std::exp(-2 * std::numbers::pi * hertz / rate));
}

inline float gainOfDecibels(float decibels) noexcept {
    return std::exp(decibels * (std::numbers::ln10_v<float> / 20));
}

/// The law of most controls: `lowest` at 0, and `span` times that at 1.
inline double exponentialLaw(float control, double lowest, double span) noexcept {
    return lowest * std::pow(span, std::clamp<double>(control, 0, 1));
}

/// At a parameter's initial position its round value holds, which the law would miss by a hair.
inline double snapv(Param param, float control, double roundValue, double lawValue) noexcept {
    return std::abs(control - definitionOf(param).initialLevel) <= 1e-6 ? roundValue : lawValue;
}

/// What `snapv` gives a control that a stage reads every block, worked out again only when the control moves: the
/// table of initial positions that `snapv` reads lies on a page that nothing else of a block touches.
class SnappedControl {
public:
    /// `law()` gives the value of the control's law, as `snapv` takes it.
    template <typename Law>
    double value(Param param, float control, double roundValue, Law law) noexcept {
        if (!known_ || std::bit_cast<std::uint32_t>(control) != std::bit_cast<std::uint32_t>(control_)) {
            known_ = true;
            control_ = control;
            value_ = snapv(param, control, roundValue, law());
        }
        return value_;
    }

private:
    double value_ = 0;
    float control_ = 0;
    bool known_ = false;
};

/// The block that the mix is working on.
struct Block {
    const RealtimeParams& params;
    std::size_t frames;
    double rate;
    float levelStep; ///< Per sample.
    bool first;      ///< Nothing has sounded yet, so every ramp starts at its target.

    /// For choices and integers.
    [[nodiscard]] int whole(Param param) const noexcept { return saturatingRound<int>(params[param]); }

    /// Moves a control as far as one block allows. True when coefficients must be derived from it anew.
    bool follow(float& control, float target) const noexcept {
        const float before = control;
        control = first ? target : moveToward(control, target, levelStep * static_cast<float>(frames));
        return first || control != before;
    }
    bool follow(float& control, Param param) const noexcept { return follow(control, params[param]); }
};

/// A value that moves toward its target by a fixed step each sample.
class Ramp {
public:
    void aim(float target, const Block& block) noexcept {
        target_ = target;
        if (block.first) value_ = target;
    }

    float next(float step) noexcept { return value_ = moveToward(value_, target_, step); }

    [[nodiscard]] float value() const noexcept { return value_; }
    [[nodiscard]] float target() const noexcept { return target_; }
    [[nodiscard]] bool restsAt(float level) const noexcept { return value_ == level && target_ == level; }

    /// Once the value has reached the target, `next` gives the target itself for every sample of a block, at any
    /// step above 0: a loop may then take it as a constant, and run without a dependence from sample to sample.
    [[nodiscard]] std::optional<float> steady() noexcept {
        if (value_ != target_) return std::nullopt;
        value_ = target_;
        return target_;
    }

private:
    float value_ = 0;
    float target_ = 0;
};

/// A coefficient that is computed once a block and reached, in a straight line, at the block's end.
class Glide {
public:
    void jumpTo(float target) noexcept {
        value_ = target_ = target;
        delta_ = 0;
    }

    void glideTo(float target, const Block& block) noexcept {
        if (block.first) return jumpTo(target);
        target_ = target;
        delta_ = (target - value_) / static_cast<float>(block.frames);
    }

    float next() noexcept { return value_ += delta_; }
    void endBlock() noexcept { jumpTo(target_); }

    /// When a step leaves the value as it is, bit for bit, every `next` of the block gives that value: a loop may
    /// then take it as a constant, and leave the glide where it is.
    [[nodiscard]] std::optional<float> steady() const noexcept {
        if (std::bit_cast<std::uint32_t>(value_ + delta_) != std::bit_cast<std::uint32_t>(value_)) return std::nullopt;
        return value_;
    }

private:
    float value_ = 0;
    float target_ = 0;
    float delta_ = 0;
};

/// The two sides of one frame.
struct Stereo {
    float left = 0;
    float right = 0;

    [[nodiscard]] float mean() const noexcept { return (left + right) / 2; }
    [[nodiscard]] float peak() const noexcept { return std::max(std::abs(left), std::abs(right)); }

    Stereo operator+(Stereo other) const noexcept { return {left + other.left, right + other.right}; }
    Stereo operator*(Stereo gains) const noexcept { return {left * gains.left, right * gains.right}; }
    Stereo operator*(float gain) const noexcept { return {left * gain, right * gain}; }
};

inline Stereo crossfade(Stereo from, Stereo to, float position) noexcept {
    return from * (1 - position) + to * position;
}

} // namespace zv::dsp
