#pragma once

/// The frames that open, watch and close a session: HELLO, WELCOME, REJECT, BYE, PING, PONG and STAT.

#include "engine/wire/capabilities.h"
#include "engine/wire/frame.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zv {

inline constexpr std::uint32_t kProtocolVersion = 1;
/// The only audio format: two interleaved 32-bit float channels.
inline constexpr std::uint16_t kFormatStereoFloat = 2;
inline constexpr std::size_t kHelloPayloadBytes = 132;

struct zv_hello {
    std::uint32_t version = kProtocolVersion;
    std::uint32_t rate = 0;
    std::uint16_t takeFormat = kFormatStereoFloat;
    std::uint16_t minusFormat = kFormatStereoFloat;
    std::int32_t compensationFrames = 0; ///< C
    std::uint32_t bufferFrames = 0;
    std::uint64_t resumeSession = 0; ///< 0 for none.
    std::string_view cardName;       ///< Cut to 63 bytes.
    std::string_view build;          ///< Cut to 31 bytes.
    std::uint32_t caps = 0;
    std::uint32_t codecs = 0;
};

std::size_t zv_enc_hello(ByteSpan out, std::uint32_t seq, const zv_hello& hello) noexcept;

/// Older producers send a shorter WELCOME; the fields that they lack read as 0.
struct zv_welcome {
    std::uint64_t session = 0;
    std::uint32_t rate = 0;
    std::uint16_t takeFormat = kFormatStereoFloat;
    std::uint16_t minusFormat = kFormatStereoFloat;
    std::uint32_t delayFrames = 0; ///< D
    std::uint32_t epoch = 0;
    std::uint32_t check = 0; ///< Any value but 0.
    std::uint32_t caps = 0;
    std::uint32_t codecs = 0;
    std::uint32_t jitterFrames = 0; ///< J; 0 for none.
    std::uint64_t t0 = 0;           ///< The session's first tag.
};

int zv_dec_welcome(const zv_frame& frame, zv_welcome& welcome) noexcept;

/// The producer refuses the card's sample rate, and names the project's.
inline constexpr std::uint32_t kRejectSampleRate = 2;

struct zv_reject {
    std::uint32_t code = 0;
    std::string_view text; ///< Borrowed from the frame; at most 199 bytes.
};

int zv_dec_reject(const zv_frame& frame, zv_reject& reject) noexcept;

/// The project rate in Hz that a refusal of the sample rate names; 0 unless it is a plausible one.
std::uint32_t zv_rf_reject_rate(std::string_view text) noexcept;

inline constexpr std::uint32_t kByeLeaving = 0;
inline constexpr std::uint32_t kByeNewEpoch = 1;

std::size_t zv_enc_bye(ByteSpan out, std::uint32_t seq, std::uint32_t reason) noexcept;
int zv_dec_bye(const zv_frame& frame, std::uint32_t& reason) noexcept;

/// A frame of the given type that holds one number; in a PING, the sender's clock.
std::size_t zv_enc_ping(ByteSpan out, FrameType type, std::uint32_t seq, std::uint64_t value) noexcept;
int zv_dec_ping(const zv_frame& frame, std::uint64_t& value) noexcept;

std::size_t zv_enc_pong_x(ByteSpan out, std::uint32_t seq, std::uint64_t echoed, std::uint64_t ownTimeUs) noexcept;
/// Returns 1 with both values, 0 with the echo alone (an older peer), -1 for an invalid frame.
int zv_dec_pong_x(const zv_frame& frame, std::uint64_t& echoed, std::uint64_t& responderTimeUs) noexcept;

inline constexpr std::uint32_t kStatVersion = 2;
inline constexpr std::size_t kStatStandardValues = 16;

struct zv_stat {
    std::uint32_t version = kStatVersion;
    std::array<std::uint64_t, kStatStandardValues> values{};
};

std::size_t zv_enc_stat_x(ByteSpan out, std::uint32_t seq, const zv_stat& stat,
                          std::span<const std::uint64_t> extras) noexcept;
/// Standard values that the frame lacks read as 0.
int zv_dec_stat(const zv_frame& frame, zv_stat& stat) noexcept;
/// Returns how many of the values after the standard ones it stored, or -1.
int zv_dec_stat_x(const zv_frame& frame, std::span<std::uint64_t> extras) noexcept;

} // namespace zv
