#pragma once

#include "engine/dsp/effects/smoothing.h"

#include <algorithm>
#include <cstddef>
#include <span>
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

    /// An all-pass over a stretch of any length, in place: what a read of the oldest sample, a push of `stored` and
    /// `delayed - gain * stored` would give each sample in turn. The stretch goes a lap of the line at a time, each
    /// lap up to the line's wrap: every sample that a lap reads was written before it, so its samples go side by
    /// side, and a later lap reads what the earlier ones wrote, as the pushes one by one would.
    void allPass(std::span<float> io, float gain) noexcept {
        for (std::size_t done = 0; done < io.size();) {
            const std::size_t count = std::min(io.size() - done, length_ - next_);
            float* line = samples_.data() + next_;
            float* samples = io.data() + done;
            for (std::size_t i = 0; i < count; ++i) {
                const float delayed = line[i];
                const float stored = samples[i] + gain * delayed;
                line[i] = flushedWithoutBranch(stored);
                samples[i] = delayed - gain * stored;
            }
            next_ += count;
            if (next_ == length_) next_ = 0;
            done += count;
        }
        notePushes(io.size());
    }

    /// Pushes each sample in turn.
    void pushAll(std::span<const float> samples) noexcept {
        for (std::size_t done = 0; done < samples.size();) {
            const std::size_t count = std::min(samples.size() - done, length_ - next_);
            float* line = samples_.data() + next_;
            const float* pushed = samples.data() + done;
            for (std::size_t i = 0; i < count; ++i) line[i] = flushedWithoutBranch(pushed[i]);
            next_ += count;
            if (next_ == length_) next_ = 0;
            done += count;
        }
        notePushes(samples.size());
    }

    /// What `ago(age)` gave after each of the latest `reads.size()` pushes, which may be no more than the length
    /// less the age, and one: none of them has covered a sample that an earlier one was to read.
    void agoAfterPushes(std::size_t age, std::span<float> reads) const noexcept {
        // The slot that the first read took, and then one further for each push.
        const std::size_t back = age + reads.size() - 1;
        std::size_t at = next_ >= back ? next_ - back : next_ + length_ - back;
        for (std::size_t done = 0; done < reads.size();) {
            const std::size_t count = std::min(reads.size() - done, length_ - at);
            std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(at), count, reads.begin() + done);
            at = at + count == length_ ? 0 : at + count;
            done += count;
        }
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
    /// What `interpolated` gives before each of as many pushes as `reads` holds, from a stretch no longer than the
    /// age's whole part: what those pushes store lies younger than every sample that the stretch reads.
    void interpolated(Age age, std::span<float> reads) const noexcept {
        std::size_t newer = next_ >= age.whole ? next_ - age.whole : next_ + length_ - age.whole;
        std::size_t older = newer == 0 ? length_ - 1 : newer - 1;
        for (std::size_t done = 0; done < reads.size();) {
            const std::size_t count = std::min({reads.size() - done, length_ - newer, length_ - older});
            const float* newerSamples = samples_.data() + newer;
            const float* olderSamples = samples_.data() + older;
            float* read = reads.data() + done;
            for (std::size_t i = 0; i < count; ++i) read[i] = crossfade(newerSamples[i], olderSamples[i], age.fraction);
            newer = newer + count == length_ ? 0 : newer + count;
            older = older + count == length_ ? 0 : older + count;
            done += count;
        }
    }

private:
    /// After `count` pushes that ended at the latest, which `push` would have counted one by one.
    void notePushes(std::size_t count) noexcept {
        const std::size_t looked = std::min(count, length_);
        std::size_t zeros = 0;
        std::size_t at = next_;
        while (zeros < looked) {
            at = at == 0 ? length_ - 1 : at - 1;
            if (samples_[at] != 0) break;
            ++zeros;
        }
        zeroPushes_ = zeros == looked ? zeroPushes_ + count : zeros;
    }

    std::vector<float> samples_;
    std::size_t length_;
    std::size_t next_ = 0;
    std::size_t zeroPushes_; ///< In a row, up to the latest.
};

} // namespace zv::dsp
