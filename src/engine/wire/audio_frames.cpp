#include "engine/wire/audio_frames.h"

#include "engine/util/cycle_code.h"
#include "engine/wire/click_block.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

/// Set in the frame count of a packed body, so that a peer without packing refuses the frame.
constexpr std::uint32_t kPackedFramesBit = 1U << 31;
constexpr std::uint32_t kDerivedFlags = kAudioFlagClick | kAudioFlagPacked | kAudioFlagClickBlock;

bool isAudio(FrameType type) {
    return type == FrameType::minus || type == FrameType::take;
}

bool isPacking(std::uint32_t codec) {
    return codec == ZV_CODEC_OPUS || codec == ZV_CODEC_LLC;
}

bool validFrameCount(std::uint32_t frames) {
    return frames >= 1 && frames <= kMaxAudioFrames;
}

std::size_t plainBytes(const zv_audio_msg& message) {
    return message.frames * kBytesPerAudioFrame;
}

std::size_t rawClickBytes(const zv_audio_msg& message) {
    return message.frames * kBytesPerClickSample;
}

bool announcesClick(FrameType type, const zv_audio_msg& message) {
    return type == FrameType::minus && (message.flags & kAudioFlagClick) != 0;
}

bool isWritable(FrameType type, const zv_audio_msg& message) {
    if (!isAudio(type) || !validFrameCount(message.frames)) return false;
    if (message.click.empty()) return true;
    return type == FrameType::minus && (message.clickIsBlock || message.click.size() == rawClickBytes(message));
}

std::uint32_t flagsToWrite(FrameType type, const zv_audio_msg& message) {
    const bool packed = message.codec != 0;
    if (type == FrameType::take && !packed) return message.flags & ~kAudioFlagPacked;
    std::uint32_t flags = message.flags & ~kDerivedFlags;
    if (packed) flags |= kAudioFlagPacked;
    if (!message.click.empty()) flags |= kAudioFlagClick | (message.clickIsBlock ? kAudioFlagClickBlock : 0);
    return flags;
}

ZV_SESSION_ROUND_CODE ByteWriter beginAudioFrame(ByteSpan out, FrameType type, std::uint32_t seq,
                                                 const zv_audio_msg& message, std::size_t bodyBytes) {
    const bool take = type == FrameType::take;
    ByteWriter writer = beginFrame(out, type, seq, (take ? kTakeHeadBytes : kMinusHeadBytes) + bodyBytes);
    writer.u64(message.index).u32(message.frames | (message.codec != 0 ? kPackedFramesBit : 0));
    writer.u32(flagsToWrite(type, message));
    if (take) writer.u64(message.takeStamp);
    return writer;
}

/// What `bytes` holds of the range [from, to).
ByteView clipped(ByteView bytes, std::size_t from, std::size_t to) {
    return bytes.first(std::min(to, bytes.size())).subspan(std::min(from, bytes.size()));
}

bool readPlainBody(FrameType type, ByteReader& reader, zv_audio_msg& message) {
    message.pcm = reader.bytes(plainBytes(message));
    if (!announcesClick(type, message)) return reader.finished();
    message.click = reader.rest();
    message.clickIsBlock = (message.flags & kAudioFlagClickBlock) != 0;
    const std::size_t expected = message.clickIsBlock ? trailingClickBlockBytes(message.click) : rawClickBytes(message);
    return !message.click.empty() && message.click.size() == expected;
}

/// A part does not show how long the click block is, so only what holds for any length is checked.
bool plausibleTotal(FrameType type, const zv_audio_msg& message) {
    if (message.flags & kAudioFlagClickBlock) return message.total > kMinClickBlockBytes;
    const std::size_t clickBytes = announcesClick(type, message) ? rawClickBytes(message) : 0;
    return message.total > clickBytes && message.total - clickBytes <= plainBytes(message);
}

bool readPackedBody(FrameType type, ByteReader& reader, zv_audio_msg& message) {
    message.codec = reader.u32();
    message.total = reader.u32();
    message.partOffset = reader.u32();
    const ByteView part = reader.rest();
    if (!isPacking(message.codec) || part.empty() || message.partOffset + part.size() > message.total) return false;
    if (part.size() == message.total) return splitPackedBlock(type, part, message);
    message.partial = true;
    message.packed = part;
    return plausibleTotal(type, message);
}

} // namespace

ZV_SESSION_ROUND_CODE std::size_t zv_enc_audio(ByteSpan out, FrameType type, std::uint32_t seq,
                                               const zv_audio_msg& message) noexcept {
    if (message.codec != 0) {
        return zv_enc_pack_part(out, type, seq, message, 0, message.packed.size() + message.click.size());
    }
    if (!isWritable(type, message) || message.pcm.size() != plainBytes(message)) return 0;
    ByteWriter writer = beginAudioFrame(out, type, seq, message, message.pcm.size() + message.click.size());
    return writer.bytes(message.pcm).bytes(message.click).size();
}

ZV_SESSION_ROUND_CODE std::size_t zv_enc_pack_part(ByteSpan out, FrameType type, std::uint32_t seq,
                                                   const zv_audio_msg& message, std::size_t offset,
                                                   std::size_t length) noexcept {
    const std::size_t audioBytes = message.packed.size();
    const std::size_t total = audioBytes + message.click.size();
    if (!isWritable(type, message) || message.partial || !isPacking(message.codec)) return 0;
    if (audioBytes == 0 || audioBytes > plainBytes(message)) return 0;
    if (length == 0 || offset >= total || length > total - offset) return 0;

    const std::size_t end = offset + length;
    ByteWriter writer = beginAudioFrame(out, type, seq, message, kPackedHeadBytes + length);
    writer.u32(message.codec).u32(static_cast<std::uint32_t>(total)).u32(static_cast<std::uint32_t>(offset));
    writer.bytes(clipped(message.packed, offset, end));
    writer.bytes(clipped(message.click, offset - std::min(offset, audioBytes), end - std::min(end, audioBytes)));
    return writer.size();
}

std::size_t zv_enc_audio_part(ByteSpan out, FrameType type, std::uint32_t seq, const zv_audio_msg& message,
                              std::uint32_t first, std::uint32_t count) noexcept {
    if (message.codec != 0 || first >= message.frames || count > message.frames - first) return 0;
    const std::size_t end = first + count;
    zv_audio_msg part = message;
    part.index += first;
    part.frames = count;
    part.flags = first == 0 ? message.flags : 0;
    part.pcm = clipped(message.pcm, first * kBytesPerAudioFrame, end * kBytesPerAudioFrame);

    std::array<std::uint8_t, kMaxClickBlockBytes> rebased{};
    if (message.clickIsBlock) {
        part.click = ByteView(rebased).first(zv_ckz_sub(message.click, first, rebased));
        if (part.click.empty()) return 0;
    } else {
        part.click = clipped(message.click, first * kBytesPerClickSample, end * kBytesPerClickSample);
    }
    return zv_enc_audio(out, type, seq, part);
}

ZV_SESSION_ROUND_CODE int zv_dec_audio(const zv_frame& frame, zv_audio_msg& message) noexcept {
    message = {};
    ByteReader reader(frame.payload);
    message.index = reader.u64();
    const std::uint32_t framesWord = reader.u32();
    message.frames = framesWord & ~kPackedFramesBit;
    message.flags = reader.u32();
    if (frame.type == FrameType::take) message.takeStamp = reader.u64();

    const bool packed = (message.flags & kAudioFlagPacked) != 0;
    if (!isAudio(frame.type) || !reader.ok() || !validFrameCount(message.frames)) return -1;
    if (packed != ((framesWord & kPackedFramesBit) != 0)) return -1;
    if ((message.flags & kAudioFlagClickBlock) && !announcesClick(frame.type, message)) return -1;
    const bool valid =
        packed ? readPackedBody(frame.type, reader, message) : readPlainBody(frame.type, reader, message);
    return valid ? 0 : -1;
}

bool splitPackedBlock(FrameType type, ByteView block, zv_audio_msg& message) noexcept {
    std::size_t clickBytes = 0;
    if (announcesClick(type, message)) {
        message.clickIsBlock = (message.flags & kAudioFlagClickBlock) != 0;
        clickBytes = message.clickIsBlock ? trailingClickBlockBytes(block) : rawClickBytes(message);
        if (clickBytes == 0) return false;
    }
    if (block.size() <= clickBytes || block.size() - clickBytes > plainBytes(message)) return false;
    message.packed = block.first(block.size() - clickBytes);
    message.click = block.last(clickBytes);
    return true;
}

ZV_SESSION_ROUND_CODE void stampTakeFrame(ByteSpan frameBytes, std::uint64_t takeStamp, bool gap) noexcept {
    constexpr std::size_t kFlagsOffset = kFrameHeaderBytes + sizeof(std::uint64_t) + sizeof(std::uint32_t);
    if (frameBytes.size() < kFrameHeaderBytes + kTakeHeadBytes) return;
    const ByteSpan flagsAndStamp = frameBytes.subspan(kFlagsOffset);
    const std::uint32_t flags = ByteReader(flagsAndStamp).u32();
    ByteWriter(flagsAndStamp).u32(flags | (gap ? kAudioFlagGap : 0)).u64(takeStamp);
}

} // namespace zv
