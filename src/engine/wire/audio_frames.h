#pragma once

/// MINUS (the producer's backing track) and TAKE (the performer's take): plain or packed, whole or in parts.

#include "engine/wire/capabilities.h"
#include "engine/wire/frame.h"

#include <cstdint>

namespace zv {

inline constexpr std::uint32_t kMaxAudioFrames = 1024;
inline constexpr std::size_t kBytesPerAudioFrame = 2 * sizeof(float);
inline constexpr std::size_t kBytesPerClickSample = sizeof(std::int16_t);
inline constexpr std::size_t kMinusHeadBytes = 16;
inline constexpr std::size_t kTakeHeadBytes = 24;
inline constexpr std::size_t kPackedHeadBytes = 12;
/// A whole packed block with its click part is never longer.
inline constexpr std::size_t kMaxPackedBlockBytes = kMaxAudioFrames * (kBytesPerAudioFrame + kBytesPerClickSample);
/// Room for any MINUS or TAKE frame.
inline constexpr std::size_t kMaxAudioFrameBytes =
    kFrameHeaderBytes + kTakeHeadBytes + kPackedHeadBytes + kMaxPackedBlockBytes;

inline constexpr std::uint32_t kAudioFlagGap = 0x1;        ///< Sample frames before this one were lost.
inline constexpr std::uint32_t kAudioFlagClick = 0x2;      ///< MINUS: a click part follows the audio.
inline constexpr std::uint32_t kAudioFlagPacked = 0x4;     ///< The body is packed.
inline constexpr std::uint32_t kAudioFlagClickBlock = 0x8; ///< MINUS: the click part is a dictionary block.

/// One audio frame. The views are borrowed and may be unaligned.
struct zv_audio_msg {
    std::uint64_t index = 0; ///< Minus index or take tag of the first sample frame.
    std::uint32_t frames = 0;
    std::uint32_t flags = 0;     ///< The writers derive the click and packing bits themselves.
    std::uint64_t takeStamp = 0; ///< TAKE: the tag that the performer plays as the frame leaves.
    ByteView pcm;                ///< Plain: `frames` pairs of floats.
    ByteView click;              ///< Empty, `frames` 16-bit samples, or a dictionary block.
    bool clickIsBlock = false;
    std::uint32_t codec = 0; ///< 0 for plain, `ZV_CODEC_OPUS` or `ZV_CODEC_LLC`.
    ByteView packed;         ///< The packed audio; when `partial`, this part's bytes of the block.
    bool partial = false;
    std::uint32_t partOffset = 0;
    std::uint32_t total = 0; ///< As read: the length of the whole block, click part included.
};

/// A plain frame, or a whole packed block in one frame.
std::size_t zv_enc_audio(ByteSpan out, FrameType type, std::uint32_t seq, const zv_audio_msg& message) noexcept;

/// Bytes [offset, offset + length) of a packed message's block: its packed audio, then its click part.
std::size_t zv_enc_pack_part(ByteSpan out, FrameType type, std::uint32_t seq, const zv_audio_msg& message,
                             std::size_t offset, std::size_t length) noexcept;

/// Sample frames [first, first + count) of a plain message.
std::size_t zv_enc_audio_part(ByteSpan out, FrameType type, std::uint32_t seq, const zv_audio_msg& message,
                              std::uint32_t first, std::uint32_t count) noexcept;

int zv_dec_audio(const zv_frame& frame, zv_audio_msg& message) noexcept;

/// Splits a whole packed block into the message's `packed` and `click`, as its flags say. False when it cannot be.
bool splitPackedBlock(FrameType type, ByteView block, zv_audio_msg& message) noexcept;

/// Fills in what is known only as an encoded TAKE frame leaves: its stamp, and whether frames were lost before it.
void stampTakeFrame(ByteSpan frameBytes, std::uint64_t takeStamp, bool gap) noexcept;

} // namespace zv
