#include "engine/dsp/minus_receiver.h"

#include "engine/util/cycle_code.h"
#include "engine/util/frame_ring.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace zv {
namespace {

constexpr std::size_t kBlockHeadBytes = 20;
constexpr std::size_t kSpareHeadBytes = 2;
/// One second. Concealing more than this is only a costly way to make silence.
constexpr std::uint64_t kMostConcealedPackets = 400;

struct OpusBlock {
    OpusBlockHead head;
    std::uint16_t packetCount = 0;
    ByteView packets; ///< Each with its length in front.
};

ByteView nextPacketOf(ByteReader& packets) noexcept {
    return packets.bytes(packets.u16());
}

std::optional<OpusBlock> parseBlock(const zv_audio_msg& message) noexcept {
    if (message.codec != ZV_CODEC_OPUS || message.partial) return std::nullopt;
    ByteReader reader(message.packed);
    OpusBlock block{.head = {.streamId = reader.u32(), .streamStart = reader.u64(), .firstPacket = reader.u32()},
                    .packetCount = reader.u16()};
    reader.skip(kSpareHeadBytes);
    block.packets = reader.rest();

    ByteReader packets(block.packets);
    for (unsigned i = 0; i < block.packetCount; ++i) {
        if (nextPacketOf(packets).empty()) return std::nullopt;
    }
    const bool numbersFit = block.packetCount <= std::numeric_limits<std::uint32_t>::max() - block.head.firstPacket;
    if (!reader.ok() || !packets.finished() || !numbersFit || message.index < block.head.streamStart)
        return std::nullopt;
    return block;
}

zv_mop_rx::StagedClick& clickSlot(zv_mop_rx& receiver, std::uint64_t index) noexcept {
    return receiver.stagedClick[index % zv_mop_rx::kStagedClickSlots];
}

// Past the end of a click part, or without one, the reader gives zeros. While every slot still holds silence, a
// block whose click is silent would only stage more of it.
void stageClick(zv_mop_rx& receiver, const zv_audio_msg& message) noexcept {
    const ByteView samples = message.clickIsBlock ? ByteView() : message.click;
    if (!receiver.clickStaged && std::ranges::all_of(samples, [](std::uint8_t byte) { return byte == 0; })) return;
    receiver.clickStaged = true;
    ByteReader click(samples);
    for (std::uint32_t i = 0; i < std::min(message.frames, kMaxAudioFrames); ++i) {
        clickSlot(receiver, message.index + i) = {.indexPlusOne = message.index + i + 1, .sample = click.i16()};
    }
}

/// False when it is all silence.
bool collectClick(zv_mop_rx& receiver, std::uint64_t index, std::span<std::int16_t> click) noexcept {
    if (!receiver.clickStaged) return false;
    for (std::size_t i = 0; i < click.size(); ++i) {
        const zv_mop_rx::StagedClick& slot = clickSlot(receiver, index + i);
        click[i] = slot.indexPlusOne == index + i + 1 ? slot.sample : std::int16_t{0};
    }
    return std::ranges::any_of(click, [](std::int16_t sample) { return sample != 0; });
}

void emit(zv_mop_rx& receiver, std::uint64_t index, std::span<const float> samples, bool concealed,
          const MinusConsumer& consumer) {
    while (!samples.empty()) {
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::size_t>(samples.size() / kStereo, kMaxAudioFrames));
        std::array<std::int16_t, kMaxAudioFrames> clickSamples;
        const std::span click = std::span(clickSamples).first(frames);
        consumer({.index = index,
                  .frames = frames,
                  .flags = concealed ? kAudioFlagGap : 0,
                  .pcm = asBytes(samples.first(frames * kStereo)),
                  .click = collectClick(receiver, index, click) ? asBytes(click) : ByteView()});
        receiver.counters.framesEmitted += frames;
        index += frames;
        samples = samples.subspan(frames * kStereo);
    }
}

bool failDecoding(zv_mop_rx& receiver) noexcept {
    ++receiver.counters.decoderErrors;
    receiver.stream.dead = true;
    return false;
}

/// Decodes the next packet, or conceals it when `packet` is empty. False when the decoder failed.
ZV_SESSION_ROUND_CODE bool dec_one(zv_mop_rx& receiver, zv_mop_rx::Decoding& decoding, ByteView packet,
                                   const MinusConsumer& consumer) {
    zv_mop_rx::Stream& stream = receiver.stream;
    const int frames = decoding.decoder->decode(packet, stream.decoded);
    if (frames < 0) return false;
    ++(packet.empty() ? receiver.counters.packetsConcealed : receiver.counters.packetsDecoded);
    ++decoding.nextPacket;

    // A new decoder's first frames are only the chain's delay.
    const std::int64_t first = static_cast<std::int64_t>(decoding.framesDecoded) - decoding.decoder->latencyFrames();
    const auto skipped =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(decoding.firstFrameToEmit) - first, 0, frames);
    decoding.framesDecoded += static_cast<std::uint64_t>(frames);
    emit(receiver, stream.start + static_cast<std::uint64_t>(first + skipped),
         std::span(stream.decoded).subspan(skipped * kStereo, (frames - skipped) * kStereo), packet.empty(), consumer);
    return true;
}

bool decodeNext(zv_mop_rx& receiver, ByteView packet, const MinusConsumer& consumer) {
    return dec_one(receiver, receiver.stream.decoding, packet, consumer) || failDecoding(receiver);
}

/// The next packet of the concealed lead. Whatever goes wrong with it, the stream goes on as it was.
void decodeLead(zv_mop_rx& receiver, ByteView packet, const MinusConsumer& consumer) {
    zv_mop_rx::Stream& stream = receiver.stream;
    zv_mop_rx::Decoding& lead = stream.lead;
    if (!lead.decoder) lead.decoder = receiver.codec->newDecoder(stream.sampleRate);
    const bool decoded = lead.decoder && dec_one(receiver, lead, packet, consumer);
    if (!decoded) ++receiver.counters.decoderErrors;
    if (!decoded || lead.nextPacket == stream.concealedLead) {
        stream.concealedLead = 0;
        lead = {};
    }
}

bool openStream(zv_mop_rx& receiver, const OpusBlockHead& head, std::uint32_t rate) {
    zv_mop_rx_reset(receiver);
    std::unique_ptr<MinusDecoder> decoder = receiver.codec->newDecoder(rate);
    if (!decoder || decoder->maxOutputFrames() <= 0) {
        ++receiver.counters.decoderErrors;
        return false;
    }
    std::vector<float> decoded(static_cast<std::size_t>(decoder->maxOutputFrames()) * kStereo);
    receiver.stream = {.decoding = {.decoder = std::move(decoder)},
                       .id = head.streamId,
                       .sampleRate = rate,
                       .start = head.streamStart,
                       .decoded = std::move(decoded)};
    ++receiver.counters.streams;
    return true;
}

/// Starts a fresh decoder at this packet; where it does not begin on a whole frame, the next one is tried.
bool resyncAt(zv_mop_rx& receiver, std::uint32_t number, ByteView packet, const MinusConsumer& consumer) {
    zv_mop_rx::Stream& stream = receiver.stream;
    const std::optional<std::uint64_t> framesBefore = receiver.codec->seek(stream.sampleRate, number);
    stream.resyncing = !framesBefore;
    if (!framesBefore) {
        ++receiver.counters.failedResyncs;
        stream.decoding.nextPacket = std::uint64_t{number} + 1;
        return true;
    }
    std::unique_ptr<MinusDecoder> fresh = receiver.codec->newDecoder(stream.sampleRate);
    if (!fresh) return failDecoding(receiver);
    zv_mop_rx::Decoding& decoding = stream.decoding;
    decoding.decoder = std::move(fresh);
    decoding.framesDecoded = decoding.firstFrameToEmit = *framesBefore;
    decoding.nextPacket = number;
    ++receiver.counters.resyncs;
    return decodeNext(receiver, packet, consumer);
}

bool takePacket(zv_mop_rx& receiver, std::uint32_t number, ByteView packet, const MinusConsumer& consumer) {
    zv_mop_rx::Stream& stream = receiver.stream;
    std::uint64_t& next = stream.decoding.nextPacket;
    if (number < next) {
        if (number < stream.concealedLead && number == stream.lead.nextPacket) {
            decodeLead(receiver, packet, consumer);
        } else {
            ++receiver.counters.packetsBehind;
        }
        return true;
    }
    if (stream.resyncing || number - next > kMostConcealedPackets) {
        if (receiver.codec->seek) return resyncAt(receiver, number, packet, consumer);
        ++receiver.counters.deadStreams;
        stream.dead = true;
        return true;
    }
    if (next == 0) stream.concealedLead = number;
    while (next < number) {
        if (!decodeNext(receiver, {}, consumer)) return false;
    }
    return decodeNext(receiver, packet, consumer);
}

int refuse(zv_mop_rx& receiver) noexcept {
    ++receiver.counters.damagedBlocks;
    return -1;
}

} // namespace

std::vector<std::uint8_t> packOpusBlock(const OpusBlockHead& head, std::span<const std::vector<std::uint8_t>> packets) {
    std::size_t size = kBlockHeadBytes;
    for (const auto& packet : packets) size += sizeof(std::uint16_t) + packet.size();
    std::vector<std::uint8_t> block(size);
    ByteWriter writer(block);
    writer.u32(head.streamId).u64(head.streamStart).u32(head.firstPacket);
    writer.u16(static_cast<std::uint16_t>(packets.size())).zeros(kSpareHeadBytes);
    for (const auto& packet : packets) writer.u16(static_cast<std::uint16_t>(packet.size())).bytes(packet);
    return block;
}

int zv_mop_rx_init(zv_mop_rx& receiver, const zv_mcodec* codec) {
    receiver = {.codec = codec};
    if (!codec) return -1;
    receiver.stagedClick.resize(zv_mop_rx::kStagedClickSlots);
    return 0;
}

void zv_mop_rx_reset(zv_mop_rx& receiver) noexcept {
    receiver.stream = {};
}

void zv_mop_rx_free(zv_mop_rx& receiver) noexcept {
    zv_mop_rx_reset(receiver);
}

ZV_SESSION_ROUND_CODE int zv_mop_rx_block(zv_mop_rx& receiver, std::uint32_t sessionRate, const zv_audio_msg& message,
                                          const MinusConsumer& consumer) {
    const std::optional<OpusBlock> block = parseBlock(message);
    if (!receiver.codec || !block) return refuse(receiver);
    stageClick(receiver, message);

    const zv_mop_rx::Stream& stream = receiver.stream;
    if (!stream.decoding.decoder || stream.id != block->head.streamId || stream.sampleRate != sessionRate) {
        if (!openStream(receiver, block->head, sessionRate)) return -1;
    } else if (stream.start != block->head.streamStart) {
        return refuse(receiver);
    }

    ByteReader packets(block->packets);
    for (unsigned i = 0; i < block->packetCount && !stream.dead; ++i) {
        if (!takePacket(receiver, block->head.firstPacket + i, nextPacketOf(packets), consumer)) return -1;
    }
    return 0;
}

} // namespace zv
