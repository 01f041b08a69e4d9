#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::dsp {

/// Rounded toward minus and plus infinity; the divisor is positive.
constexpr std::int64_t floorDivide(std::int64_t dividend, std::int64_t divisor) noexcept {
    return dividend / divisor - (dividend % divisor < 0 ? 1 : 0);
}
constexpr std::int64_t ceilDivide(std::int64_t dividend, std::int64_t divisor) noexcept {
    return -floorDivide(-dividend, divisor);
}

/// One direction of the rate converter: a polyphase Kaiser-windowed sinc, flat to 0.45 of the lower rate and
/// about 100 dB down from half of it. Frames have absolute indices, and output frame n lies exactly at input
/// position n * from / to. Only the constructor allocates.
class SincResampler {
public:
    SincResampler(std::uint32_t fromRate, std::uint32_t toRate, std::size_t channels, std::size_t blockCapacity);

    /// How many input frames it reads to either side of a position.
    [[nodiscard]] std::int64_t halfLength() const noexcept { return halfLength_; }
    /// The index that the next pushed frame gets.
    [[nodiscard]] std::int64_t writePosition() const noexcept { return writePosition_; }

    /// The first output frame at or after an input frame.
    [[nodiscard]] std::int64_t outputAt(std::int64_t inputFrame) const noexcept {
        return ceilDivide(inputFrame * phases_, step_);
    }
    /// The end of the output that the input so far suffices for.
    [[nodiscard]] std::int64_t outputEnd() const noexcept { return outputAt(writePosition_ - halfLength_); }
    /// The end of the input that an output frame needs.
    [[nodiscard]] std::int64_t inputEndFor(std::int64_t outputFrame) const noexcept {
        return floorDivide(outputFrame * step_, phases_) + halfLength_ + 1;
    }

    /// Forgets all input.
    void restartAt(std::int64_t inputFrame) noexcept;

    /// Appends `frames` frames: channels 0 and 1 from `front`, 2 and 3 from `back`. Both are interleaved stereo;
    /// an empty one is silence.
    void dir_push(std::size_t frames, std::span<const float> front, std::span<const float> back = {}) noexcept;

    /// Fills interleaved stereo from two channels, beginning with output frame `first`.
    void dir_out(std::int64_t first, std::size_t firstChannel, std::span<float> out) const noexcept;

private:
    void designFilter(double bandwidth);
    [[nodiscard]] std::size_t taps() const noexcept { return 2 * static_cast<std::size_t>(halfLength_); }
    [[nodiscard]] std::size_t slotOf(std::int64_t frame) const noexcept {
        return static_cast<std::size_t>(frame) & (ringFrames_ - 1);
    }

    std::int64_t phases_;
    std::int64_t step_;
    std::int64_t halfLength_;
    std::vector<float> coefficients_; ///< Phase after phase.

    std::size_t ringFrames_;
    /// A ring for each channel, followed by a copy of its start, so that a filter's taps never wrap.
    std::vector<std::vector<float>> history_;
    std::int64_t writePosition_ = 0;
};

} // namespace zv::dsp
