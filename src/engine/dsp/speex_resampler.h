#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct SpeexResamplerState_;

namespace zv::dsp {

/// A streaming rate converter over SpeexDSP, for audio that is only listened to. Between equal rates it copies.
class SpeexResampler {
public:
    struct Progress {
        std::size_t framesTaken = 0;
        std::size_t framesMade = 0;
    };

    /// Qualities run from 0 to 10. Nothing when the converter cannot be made.
    [[nodiscard]] static std::optional<SpeexResampler> create(std::size_t channels, std::uint32_t fromRate,
                                                              std::uint32_t toRate, int quality);

    /// Its delay, in frames of the input.
    [[nodiscard]] std::uint32_t inputLatency() const noexcept;

    /// Between equal rates, where `run` only copies its input.
    [[nodiscard]] bool onlyCopies() const noexcept { return !state_; }

    /// Converts interleaved frames until the input is used up or the output is full. An error takes and makes none.
    Progress run(std::span<const float> input, std::span<float> output) noexcept;

private:
    struct Destroyer {
        void operator()(SpeexResamplerState_* state) const noexcept;
    };

    explicit SpeexResampler(std::size_t channels) noexcept : channels_(channels) {}

    std::size_t channels_;
    std::unique_ptr<SpeexResamplerState_, Destroyer> state_;
};

} // namespace zv::dsp
