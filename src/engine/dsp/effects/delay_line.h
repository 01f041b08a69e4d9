#pragma once

#include "engine/dsp/effects/smoothing.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zv::dsp {

/// The latest samples of a signal. Only the constructor allocates.
class DelayLine {
public:
    explicit DelayLine(std::size_t capacity = 1) : samples_(capacity), length_(capacity), zeroPushes_(capacity) {}

    [[nodiscard]] std::size_t length() const noexcept { return length_; }

    /// Empties the line and gives it a length within its capacity.
    void reset(std::size_t length) noexcept {
        length_ = std::min(length, samples_.size());
        next_ = 0;
        std::fill_n(samples_.begin(), length_, 0.0F);
        zeroPushes_ = length_;
    }

    void push(float sample) noexcept {
        const float stored = flushed(sample);
        samples_[next_] = stored;
        zeroPushes_ = stored == 0 ? zeroPushes_ + 1 : 0;
        if (++next_ == length_) next_ = 0;
    }

    /// Every sample in it is 0, wherever it is read.
    [[nodiscard]] bool isSilent() const noexcept { return zeroPushes_ >= length_; }

    /// The sample that was pushed `age` pushes ago, from 1 to the length.
    [[nodiscard]] float ago(std::size_t age) const noexcept {
        return samples_[next_ >= age ? next_ - age : next_ + length_ - age];
    }

    [[nodiscard]] float oldest() const noexcept { return samples_[next_]; }

    /// Between two samples, in a straight line.
    [[nodiscard]] float interpolated(double age) const noexcept { return interpolated(Age(age)); }

    /// An age taken apart once, for a read that stays there.
    struct Age {
        explicit Age(double age) noexcept
            : whole(static_cast<std::size_t>(age)), fraction(static_cast<float>(age - static_cast<double>(whole))) {}
        std::size_t whole;
        float fraction;
    };
    [[nodiscard]] float interpolated(Age age) const noexcept {
        return crossfade(ago(age.whole), ago(age.whole + 1), age.fraction);
    }

private:
    std::vector<float> samples_;
    std::size_t length_;
    std::size_t next_ = 0;
    std::size_t zeroPushes_; ///< In a row, up to the latest.
};

} // namespace zv::dsp
