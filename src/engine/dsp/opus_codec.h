#pragma once

/// Opus for a stream at any session rate. Opus itself always runs at 48 kHz, between two resamplers; a lead-in
/// of silence before each is chosen so that the whole chain delays by a whole number of frames.
/// That is what lets a decoded frame be given its exact index.

#include "engine/dsp/minus_codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace zv {

inline constexpr std::uint32_t kOpusRate = 48000;

struct OpusPlan {
    std::uint32_t inputRate = 0;
    std::uint32_t outputRate = 0;
    std::uint32_t packetFrames = 0;   ///< At 48 kHz.
    std::uint32_t encoderLatency = 0; ///< Of its resampler, at the input rate.
    std::uint32_t decoderLatency = 0; ///< Of its resampler, at 48 kHz.
    std::uint32_t encoderLeadIn = 0;  ///< At the input rate.
    std::uint32_t decoderLeadIn = 0;  ///< At 48 kHz.
    std::uint32_t delayFrames = 0;    ///< Of the whole chain, at the output rate.
};

/// The plan with the least delay. Nothing unless both rates are 44.1, 48, 88.2 or 96 kHz
/// and a packet has 120 or 240 frames.
[[nodiscard]] std::optional<OpusPlan> zv_opus_plan(std::uint32_t inputRate, std::uint32_t outputRate,
                                                   std::uint32_t packetFrames);

/// For 1 or 2 channels. Null when the libraries do not behave as the plan counts on.
[[nodiscard]] std::unique_ptr<MinusEncoder> zv_opus_enc_new(const OpusPlan& plan, std::size_t channels);
[[nodiscard]] std::unique_ptr<MinusDecoder> zv_opus_dec_new(const OpusPlan& plan, std::size_t channels);

} // namespace zv
