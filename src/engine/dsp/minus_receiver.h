#pragma once

/// Turns the Opus blocks of MINUS frames into plain audio at its exact minus indices:
/// it decodes in order, conceals lost packets and finds its place again after a long gap. The stream's first packets,
/// concealed when a later one came before them, it still decodes when they come. Network thread.

#include "engine/dsp/minus_codec.h"
#include "engine/wire/audio_frames.h"
#include "engine/wire/part_joiner.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zv {

/// The head of an Opus block. On the wire the packet count, two spare bytes and the packets follow.
struct OpusBlockHead {
    std::uint32_t streamId = 0;
    std::uint64_t streamStart = 0; ///< Minus index of the stream's first frame.
    std::uint32_t firstPacket = 0;
};

/// The packed body of a MINUS frame, as a sender makes it.
[[nodiscard]] std::vector<std::uint8_t> packOpusBlock(const OpusBlockHead& head,
                                                      std::span<const std::vector<std::uint8_t>> packets);

/// Gets plain pieces of up to 1,024 frames, valid during the call; `kAudioFlagGap` marks a concealed one.
using MinusConsumer = std::function<void(const zv_audio_msg& piece)>;

struct zv_mop_rx {
    struct Counters {
        std::uint64_t streams = 0;
        std::uint64_t packetsDecoded = 0;
        std::uint64_t packetsConcealed = 0;
        std::uint64_t packetsBehind = 0;
        std::uint64_t deadStreams = 0;
        std::uint64_t damagedBlocks = 0;
        std::uint64_t decoderErrors = 0;
        std::uint64_t framesEmitted = 0;
        std::uint64_t resyncs = 0;
        std::uint64_t failedResyncs = 0;
    };

    /// A decoder and where it has come to in the stream.
    struct Decoding {
        std::unique_ptr<MinusDecoder> decoder;
        std::uint64_t framesDecoded = 0;
        std::uint64_t firstFrameToEmit = 0; ///< Counted from the start.
        std::uint64_t nextPacket = 0;
    };

    struct Stream {
        Decoding decoding; ///< Its decoder is null while no stream is active.
        std::uint32_t id = 0;
        std::uint32_t sampleRate = 0;
        std::uint64_t start = 0;
        bool resyncing = false;
        bool dead = false; ///< It could not be followed; only a new stream decodes again.
        /// The packets from the stream's first on that were concealed because a later one came first. Should they
        /// still come, from the first on, a decoder of their own gives their audio at its place: the stream's decoder
        /// has gone on from what it made up, and a packet from before would spoil what it makes next.
        std::uint64_t concealedLead = 0;
        Decoding lead;
        std::vector<float> decoded;
    };

    /// The click comes uncoded and on time, so it waits here for the audio, which the codec delays.
    struct StagedClick {
        std::uint64_t indexPlusOne = 0;
        std::int16_t sample = 0;
    };
    static constexpr std::size_t kStagedClickSlots = 8192;

    const zv_mcodec* codec = nullptr;
    Stream stream;
    std::vector<StagedClick> stagedClick;
    bool clickStaged = false; ///< Until a sample other than zero is staged, every slot reads as silence.
    Counters counters;
    zv_pjoin joiner; ///< For the dispatch, which hands over whole blocks only.
};

/// Clears the receiver. Returns 0, or -1 without a codec. The codec must outlive it.
int zv_mop_rx_init(zv_mop_rx& receiver, const zv_mcodec* codec);

/// Both end the current stream and keep the counters.
void zv_mop_rx_reset(zv_mop_rx& receiver) noexcept;
void zv_mop_rx_free(zv_mop_rx& receiver) noexcept;

/// The block's click part, if it has one, must be plain samples. Returns 0, or -1 when it was refused or failed.
int zv_mop_rx_block(zv_mop_rx& receiver, std::uint32_t sessionRate, const zv_audio_msg& block,
                    const MinusConsumer& consumer);

} // namespace zv
