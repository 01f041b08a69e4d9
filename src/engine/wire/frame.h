#pragma once

/// Engine frames: everything the two engines say to each other, on every leg of the link.
///
/// All codecs of this module are pure: no allocation, no lock, no log. A writer returns the size of the
/// whole frame, or 0 when the record is invalid or does not fit. A reader returns 0, or -1 for an invalid frame.

#include "engine/util/bytes.h"

#include <cstddef>
#include <cstdint>

namespace zv {

inline constexpr std::uint16_t kFrameVersion = 1;
inline constexpr std::size_t kFrameHeaderBytes = 16;
inline constexpr std::size_t kMaxFramePayloadBytes = 1024 * 1024;

/// A received frame may hold any other value; receivers ignore types that they do not handle.
enum class FrameType : std::uint16_t {
    hello = 1,
    welcome = 2,
    reject = 3,
    minus = 4,
    take = 5,
    stat = 6,
    ping = 7,
    pong = 8,
    bye = 9,
    ack = 10,
    control = 11,
    rsreq = 12,
    rsdata = 13,
    rsnone = 14,
    binv = 15,
    mark = 16,
    sealed = 32,
    handshake = 33,
    alive = 40,
    koData = 41,
    koAck = 42,
};

/// One parsed frame. The payload is borrowed from the receive buffer.
struct zv_frame {
    std::uint16_t version = 0;
    FrameType type{};
    std::uint32_t seq = 0;
    ByteView payload;
};

/// Parses the start of a byte stream. Returns 1 with a frame of `consumed` bytes, 0 when more bytes
/// are needed, -1 when the bytes cannot be an engine frame.
int zv_parse(ByteView bytes, zv_frame& frame, std::size_t& consumed) noexcept;

/// True when the bytes are exactly one frame.
[[nodiscard]] bool parseWholeFrame(ByteView bytes, zv_frame& frame) noexcept;

/// Writes the header of a frame whose payload the caller then appends; the writer's `size()` is the frame's.
/// When the frame does not fit, nothing is written and the writer has failed.
ByteWriter beginFrame(ByteSpan out, FrameType type, std::uint32_t seq, std::size_t payloadBytes,
                      std::uint16_t version = kFrameVersion) noexcept;

/// A frame around a ready payload.
std::size_t zv_enc_frame(ByteSpan out, FrameType type, std::uint32_t seq, ByteView payload) noexcept;

} // namespace zv
