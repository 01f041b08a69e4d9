#include "standins/producer/frames.h"

#include "engine/util/format.h"
#include "standins/producer/lossless_decoder.h"

#include <algorithm>

namespace zv::standin {
namespace {

FrameBytes encoded(std::size_t capacity, auto encode) {
    FrameBytes bytes(capacity);
    bytes.resize(encode(ByteSpan(bytes)));
    return bytes;
}

FrameBytes framed(FrameType type, auto writePayload) {
    FrameBytes payload(kMaxAudioFrameBytes);
    ByteWriter writer(payload);
    writePayload(writer);
    return frameOf(type, writer.written());
}

zv_ctl_msg producerEvent(std::string_view name, ControlKind kind) {
    return {.op = control_op::event, .origin = control_origin::producer, .name = name, .kind = kind};
}

} // namespace

FrameBytes frameOf(FrameType type, ByteView payload) {
    return encoded(kFrameHeaderBytes + payload.size(),
                   [&](ByteSpan out) { return zv_enc_frame(out, type, 0, payload); });
}

FrameBytes welcomeFrame(const zv_welcome& welcome) {
    return framed(FrameType::welcome, [&](ByteWriter& out) {
        out.u64(welcome.session).u32(welcome.rate).u16(welcome.takeFormat).u16(welcome.minusFormat);
        out.u32(welcome.delayFrames).u32(welcome.epoch).u32(welcome.check);
        out.u32(welcome.caps).u32(welcome.codecs).u32(welcome.jitterFrames).u64(welcome.t0);
    });
}

FrameBytes rateRejectFrame(std::uint32_t projectRate) {
    return framed(FrameType::reject, [&](ByteWriter& out) {
        out.u32(kRejectSampleRate).text(formatted("the project runs at ZOLVANE %u Hz", projectRate));
    });
}

FrameBytes byeFrame(std::uint32_t reason) {
    return framed(FrameType::bye, [&](ByteWriter& out) { out.u32(reason); });
}

FrameBytes statFrame(const zv_stat& stat, std::span<const std::uint64_t> extras) {
    return encoded(kMaxAudioFrameBytes, [&](ByteSpan out) { return zv_enc_stat_x(out, 0, stat, extras); });
}

FrameBytes minusFrame(const zv_audio_msg& block) {
    return encoded(kMaxAudioFrameBytes, [&](ByteSpan out) { return zv_enc_audio(out, FrameType::minus, 0, block); });
}

FrameBytes controlFrame(const zv_ctl_msg& message) {
    return encoded(zv_ctl_frame_bytes(message), [&](ByteSpan out) { return zv_enc_ctl(out, 0, message); });
}

FrameBytes tagsetFrame(FrameType type, const zv_tagset& set) {
    return encoded(kMaxTagsetFrameBytes, [&](ByteSpan out) { return zv_enc_tagset(out, type, 0, set); });
}

FrameBytes markFrame(const zv_mark_msg& mark) {
    return framed(FrameType::mark, [&](ByteWriter& out) {
        out.u64(mark.session).u64(mark.t0).u32(mark.epoch).u32(0).i32(mark.tags.count).u32(0);
        out.u64(mark.horizon).u32(mark.partIndex).u32(mark.partCount);
        for (const zv_range& range : mark.tags) out.u64(range.from).u64(range.to);
    });
}

zv_ctl_msg numberEvent(std::string_view name, std::int64_t number) {
    zv_ctl_msg message = producerEvent(name, ControlKind::integer);
    message.integer = number;
    return message;
}

zv_ctl_msg listEvent(std::string_view name, const std::vector<std::int64_t>& numbers) {
    zv_ctl_msg message = producerEvent(name, ControlKind::list);
    message.listCount = std::min(numbers.size(), message.list.size());
    std::copy_n(numbers.begin(), message.listCount, message.list.begin());
    return message;
}

zv_ctl_msg bytesEvent(std::string_view name, std::string_view bytes) {
    zv_ctl_msg message = producerEvent(name, ControlKind::bytes);
    message.data = asBytes(bytes);
    return message;
}

std::optional<zv_hello> readHello(const zv_frame& frame) {
    ByteReader in(frame.payload);
    const zv_hello hello{in.u32(), in.u32(),          in.u16(),          in.u16(), in.i32(), in.u32(),
                         in.u64(), in.paddedText(64), in.paddedText(32), in.u32(), in.u32()};
    return in.finished() ? std::optional(hello) : std::nullopt;
}

std::optional<TakeBlock> readTake(const zv_audio_msg& message) {
    TakeBlock block{.firstTag = message.index, .samples = std::vector<float>(2 * message.frames)};
    if (message.codec == 0) {
        ByteReader(message.pcm).copyTo(std::span(block.samples));
    } else if (message.codec != ZV_CODEC_LLC || !decodeLossless(message.packed, block.samples)) {
        return std::nullopt;
    }
    return block;
}

std::optional<TakeBlock> readRsdata(const zv_frame& frame) {
    ByteReader in(frame.payload);
    TakeBlock block{.session = in.u64()};
    in.u64(); // t0
    block.firstTag = in.u64();
    const std::uint32_t frames = std::min(in.u32(), kMaxAudioFrames);
    const bool mono = in.u32() != 0;
    for (std::uint32_t index = 0; index < frames; ++index) {
        const float left = in.f32();
        block.samples.insert(block.samples.end(), {left, mono ? left : in.f32()});
    }
    return in.finished() ? std::optional(block) : std::nullopt;
}

std::optional<zv_tagset> readInventory(const zv_frame& frame) {
    ByteReader in(frame.payload);
    zv_tagset offer{in.u64(), in.u64(), in.u32(), in.u32()};
    const std::uint32_t count = std::min<std::uint32_t>(in.u32(), kMaxBinvEntries);
    in.skip(3 * sizeof(std::uint32_t)); // pass, flags and rate
    const std::size_t entryBytes = count == 0 ? 0 : in.remaining() / count;
    for (std::uint32_t index = 0; index < count; ++index) {
        ByteReader entry(in.bytes(entryBytes));
        const zv_range tags{entry.u64(), entry.u64()};
        zv_rs_add(offer.tags, tags.from, tags.to);
    }
    return in.finished() ? std::optional(offer) : std::nullopt;
}

} // namespace zv::standin
