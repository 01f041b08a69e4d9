#pragma once

/// The messages of the datagram queue. Every transmission has its own sequence number, by which it is
/// acknowledged; the id, the number of its first transmission, removes duplicates.
///
///     data             1 | sequence u32 | id u32 | payload
///     acknowledgement  2 | highest u32 | map of 256 bits, bit k for highest - k
///     probe            3 | sequence u32 | sequence u32
///     ride                 highest u32 | map of 64 bits; an acknowledgement that travels with data

#include <array>
#include <cstddef>
#include <cstdint>

namespace zv {

enum QueueMessageType : std::uint8_t { kQueueData = 1, kQueueAck = 2, kQueueProbe = 3 };

inline constexpr std::size_t kQueueDataHeadBytes = 9;
inline constexpr std::size_t kMaxQueuePayloadBytes = 1141;
inline constexpr std::size_t kMaxQueueMessageBytes = kQueueDataHeadBytes + kMaxQueuePayloadBytes;
inline constexpr std::size_t kQueueAckBytes = 37;
inline constexpr std::size_t kQueueProbeBytes = 9;
inline constexpr std::size_t kQueueRideBytes = 12;

/// The queueing-delay report of a receiver that has measured nothing since its last one.
inline constexpr std::uint16_t kNoDelayReport = 65535;

/// Room for any message.
using QueueMessage = std::array<std::uint8_t, kMaxQueueMessageBytes>;

/// `later - earlier` of two numbers that wrap at 2^32.
constexpr std::int32_t sequenceDistance(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

} // namespace zv
