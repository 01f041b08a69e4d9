#pragma once

#include "engine/device/talk_converter.h"
#include "engine/device/talk_path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zv {

/// The outgoing half of the talk path: the performer's microphone, gated, at 48 kHz, in blocks of 10 ms.
class TalkSender {
public:
    TalkSender(const TalkCore& core, zv_src cardConverter);

    /// Both skip what has been captured so far.
    void setPush(TalkPush push);
    void setDevice(zv_tkdev* device);

    void step(bool keyHeld, float gainDb);

    /// Fills in the figures of this half.
    void report(zv_talk_statistics& statistics) const noexcept;

private:
    void skipToNow() noexcept;
    void aimGain(float gainDb) noexcept;
    void sendFromCard(bool gateOpen);
    void catchUpWithCard(std::uint64_t written) noexcept;
    void sendFromDevice(bool gateOpen);
    void applyGate(std::span<float> samples, bool open, double rate) noexcept;
    /// Takes samples at 48 kHz and pushes each block that they complete.
    void out48(std::span<const float> samples);
    float nextGain() noexcept;
    void meterBlock() noexcept;

    TalkCore core_;
    TalkPush push_;

    zv_src cardConverter_;
    std::optional<std::uint64_t> readPosition_; ///< Absent until the card has captured something.

    zv_tkdev* device_ = nullptr;
    std::optional<zv_src> deviceConverter_;
    std::uint64_t converterGeneration_ = 0;
    float devicePeak_ = 0;
    float deviceMeanSquare_ = 0;

    float gate_;
    float gain_ = 1;
    float gainTarget_ = 1;
    float gainTargetDb_ = 0; ///< What `gainTarget_` was made from.
    int gainStepsLeft_ = 0;

    std::array<float, zv_src::kMaxInputSamples> chunk_{};
    std::array<float, kTalkBlockSamples> block_{};
    std::size_t blockFill_ = 0;
    std::uint64_t samplesPushed_ = 0;
    std::uint64_t framesDropped_ = 0;
};

} // namespace zv
