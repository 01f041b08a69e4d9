#pragma once

#include "engine/dsp/minus_codec.h"
#include "engine/util/clock.h"
#include "standins/producer/frames.h"
#include "standins/producer/options.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace zv::standin {

/// Cuts the backing track into MINUS frames of 10 ms, at the pace of the clock.
class MinusStream {
public:
    /// The options must outlive it.
    explicit MinusStream(const ProducerOptions& options) : options_(options), next_(options.firstIndex) {}

    /// A session begins with the next frame, which is due at once. Returns its index.
    std::uint64_t beginSession(Ticks now);
    /// A link begins; an Opus stream does not outlive one.
    void beginLink(bool opus);

    /// The next frame, if one is due. What is too old for the performer to play is left out.
    [[nodiscard]] std::optional<FrameBytes> nextFrame(Ticks now);
    /// The index of the next frame: where the producer's transport is.
    [[nodiscard]] std::uint64_t nextIndex() const { return next_; }
    /// The frames in each MINUS frame: 10 ms.
    [[nodiscard]] std::uint32_t framesPerMessage() const { return std::min(options_.rate / 100, kMaxAudioFrames); }
    /// Frames that were left out so far for being too old.
    [[nodiscard]] std::uint64_t leftOutFrames() const { return leftOut_; }

private:
    [[nodiscard]] FrameBytes packed(zv_audio_msg block, std::span<const float> samples);

    const ProducerOptions& options_;
    std::uint64_t next_;
    std::uint64_t leftOut_ = 0;
    std::uint64_t startIndex_ = 0;
    Ticks startTime_ = 0;

    bool opus_ = false;
    std::unique_ptr<MinusEncoder> encoder_;
    std::uint32_t streamId_ = 0;
    std::uint64_t streamStart_ = 0;
    std::uint32_t nextPacket_ = 0;
};

} // namespace zv::standin
