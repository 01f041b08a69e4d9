#include "standins/producer/minus_stream.h"

#include "engine/dsp/minus_receiver.h"

#include <algorithm>

namespace zv::standin {

std::uint64_t MinusStream::beginSession(Ticks now) {
    startTime_ = now;
    encoder_.reset();
    return startIndex_ = next_;
}

void MinusStream::beginLink(bool opus) {
    opus_ = opus;
    encoder_.reset();
}

std::optional<FrameBytes> MinusStream::nextFrame(Ticks now) {
    const std::uint32_t frames = framesPerMessage();
    const auto due =
        startIndex_ + static_cast<std::uint64_t>(ticksToSeconds(ticksSince(startTime_, now)) * options_.rate);
    if (next_ > due) return std::nullopt;
    if (next_ != startIndex_ && static_cast<double>(due - next_) > options_.jitterSeconds * options_.rate) {
        leftOut_ += due - next_;
        next_ = due;
        encoder_.reset();
    }

    const std::vector<float> samples = render(options_.track, next_, frames);
    const zv_audio_msg block{.index = next_, .frames = frames, .pcm = asBytes(std::span(samples))};
    next_ += frames;
    return opus_ ? packed(block, samples) : minusFrame(block);
}

FrameBytes MinusStream::packed(zv_audio_msg block, std::span<const float> samples) {
    if (!encoder_) {
        encoder_ = zv_mcodec_opus().newEncoder(options_.rate);
        ++streamId_;
        streamStart_ = block.index;
        nextPacket_ = 0;
    }
    std::vector<std::vector<std::uint8_t>> packets;
    encoder_->push(samples,
                   [&](ByteView packet, std::uint32_t) { packets.emplace_back(packet.begin(), packet.end()); });
    const auto body = packOpusBlock({streamId_, streamStart_, nextPacket_}, packets);
    nextPacket_ += static_cast<std::uint32_t>(packets.size());
    block.codec = ZV_CODEC_OPUS;
    block.packed = body;
    return minusFrame(block);
}

} // namespace zv::standin
