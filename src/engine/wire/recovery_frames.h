#pragma once

/// The conversation that makes a take safe: the producer confirms (ACK), asks again (RSREQ) and marks kept
/// takes (MARK); the performer resends (RSDATA), regrets (RSNONE) and tells what it holds (BINV).
/// Ranges in a frame ascend and never touch.

#include "engine/util/range_set.h"
#include "engine/wire/audio_frames.h"
#include "engine/wire/frame.h"

#include <array>
#include <cstdint>
#include <span>

namespace zv {

inline constexpr std::size_t kMaxFrameRanges = 128;
inline constexpr std::size_t kMaxTagsetFrameBytes = kFrameHeaderBytes + 32 + 16 * kMaxFrameRanges;

/// ACK, RSREQ or RSNONE. A session is named by `session` and `t0` together.
struct zv_tagset {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint32_t epoch = 0;
    std::uint32_t delayFrames = 0; ///< D
    zv_rs tags{};
};

std::size_t zv_enc_tagset(ByteSpan out, FrameType type, std::uint32_t seq, const zv_tagset& set) noexcept;
/// The frame must be of the given type. After a bad range, the ranges before it stay in the record.
int zv_dec_tagset(const zv_frame& frame, FrameType type, zv_tagset& set) noexcept;
int zv_dec_ack(const zv_frame& frame, zv_tagset& set) noexcept;

/// One part of the list of takes that the producer keeps.
struct zv_mark_msg {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint32_t epoch = 0;
    std::uint64_t horizon = 0; ///< The marks are complete up to this tag.
    std::uint32_t partIndex = 0;
    std::uint32_t partCount = 1;
    zv_rs tags{};
};

int zv_dec_mark(const zv_frame& frame, zv_mark_msg& mark) noexcept;

inline constexpr std::size_t kRsdataHeadBytes = 32;
inline constexpr std::size_t kMaxRsdataFrameBytes =
    kFrameHeaderBytes + kRsdataHeadBytes + kMaxAudioFrames * kBytesPerAudioFrame;

struct zv_rsdata_msg {
    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint64_t firstTag = 0;
    std::span<const float> samples; ///< 1 to 1,024 interleaved stereo frames, borrowed.
    bool mono = false;              ///< Only the left channel travels.
};

std::size_t zv_enc_rsdata(ByteSpan out, std::uint32_t seq, const zv_rsdata_msg& data) noexcept;

inline constexpr std::size_t kMaxBinvEntries = 32;
inline constexpr std::size_t kMaxBinvConversions = 11;
inline constexpr std::size_t kMaxBinvFrameBytes =
    kFrameHeaderBytes + 40 + kMaxBinvEntries * (16 + 8 * kMaxBinvConversions);
inline constexpr std::uint32_t kBinvFirstOfPass = 0x1;
inline constexpr std::uint32_t kBinvLastOfPass = 0x2;

struct zv_binv_msg {
    struct Entry {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        /// Word 2c + ch is the CRC-32 of conversion c of channel ch.
        std::array<std::uint32_t, 2 * kMaxBinvConversions> hashes{};
    };

    std::uint64_t session = 0;
    std::uint64_t t0 = 0;
    std::uint32_t epoch = 0;
    std::uint32_t delayFrames = 0; ///< D
    std::uint32_t pass = 0;
    std::uint32_t flags = 0;
    std::uint32_t rate = 0;
    std::size_t conversions = kMaxBinvConversions - 1; ///< 11 for a producer with `ZV_CAP_BINV11`.
    std::size_t count = 0;
    std::array<Entry, kMaxBinvEntries> entries{};
};

std::size_t zv_enc_binv(ByteSpan out, std::uint32_t seq, const zv_binv_msg& inventory) noexcept;

} // namespace zv
