#pragma once

/// What the session core, and a sender at the producer's side, need of a codec for the backing track.
/// Audio is interleaved stereo at the session's rate.

#include "engine/util/bytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace zv {

/// The packet is valid only during the call. A stream's packets are numbered from 0.
using PacketSink = std::function<void(ByteView packet, std::uint32_t number)>;

class MinusEncoder {
public:
    virtual ~MinusEncoder() = default;

    /// Returns the number of packets completed, or -1. The sink may be empty.
    virtual int push(std::span<const float> samples, const PacketSink& sink) = 0;
    /// Returns 0, or -1 for a rate that the codec does not offer.
    virtual int setBitrate(int bitsPerSecond) = 0;
};

class MinusDecoder {
public:
    virtual ~MinusDecoder() = default;

    /// By how many frames the decoded stream lags what the encoder was given.
    [[nodiscard]] virtual int latencyFrames() const = 0;
    /// The most that one packet yields.
    [[nodiscard]] virtual int maxOutputFrames() const = 0;
    /// An empty packet conceals a lost one. Returns the frames written, or -1.
    virtual int decode(ByteView packet, std::span<float> out) = 0;
};

struct zv_mcodec {
    const char* name = "";
    /// Both give null for a rate that the codec cannot serve.
    std::function<std::unique_ptr<MinusEncoder>(std::uint32_t rate)> newEncoder;
    std::function<std::unique_ptr<MinusDecoder>(std::uint32_t rate)> newDecoder;
    /// The frames that precede a packet, when that is a whole number. May be empty.
    std::function<std::optional<std::uint64_t>(std::uint32_t rate, std::uint32_t packetNumber)> seek;
};

/// Stereo Opus in packets of 2.5 ms, at 44.1, 48, 88.2 or 96 kHz.
[[nodiscard]] const zv_mcodec& zv_mcodec_opus();

} // namespace zv
