#pragma once

/// The K/O stream: a reliable byte stream of whole frames over datagrams, with its own
/// acknowledgements, retransmission and congestion window. It carries control (K) and resend (O)
/// traffic while TCP is stuck and the UDP leg lives. It does no input or output; the transport drives it.

#include "engine/link/round_trip.h"
#include "engine/util/buffer.h"
#include "engine/util/clock.h"
#include "engine/wire/frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zv {

struct zv_ks {
    /// Takes one whole data frame of the stream towards the peer.
    using SegmentSink = std::function<void(ByteView frame)>;

    static constexpr std::size_t kFrameHeadBytes = kFrameHeaderBytes + sizeof(std::uint64_t);
    static constexpr std::size_t kSegmentBytes = 960;
    static constexpr std::size_t kMaxUnacknowledgedBytes = 524288;

    // Sending side.
    bool on = false;
    bool stopping = false;     ///< Takes no new frames, and goes off once drained.
    zv_buf out;                ///< The stream from `acked` on.
    std::uint64_t acked = 0;   ///< Offset of the first byte not yet acknowledged.
    std::uint64_t sent = 0;    ///< Offset of the next byte to send.
    std::uint64_t highest = 0; ///< Highest offset ever sent.
    Ticks rto_at = 0;          ///< Retransmission deadline; 0 for none.
    Ticks sample_t = 0;
    std::uint64_t sample_end = 0; ///< The offset whose acknowledgement ends the round-trip sample.
    RoundTrip rtt;
    double rto = 0; ///< Milliseconds.
    int dup_acks = 0;
    double cwnd = 0, ssthresh = 0; ///< Bytes.
    int waiting = 0;               ///< Segments in the datagram sink that have not left yet.
    bool fast_rtx = false;
    std::uint64_t recover = 0; ///< The offset that ends fast recovery; 0 outside it.

    // Receiving side.
    struct Segment {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::uint64_t rx_next = 0;
    zv_buf in;                ///< Received in order and not yet taken as frames.
    std::vector<Segment> ooo; ///< Received ahead of `rx_next`.

    struct Counters {
        std::uint64_t switchOns = 0, switchOffs = 0;
        std::uint64_t timeouts = 0, fastRetransmits = 0;
        std::uint64_t segmentsSent = 0, segmentsResent = 0, bytesSent = 0;
        std::uint64_t segmentsReceived = 0, duplicates = 0, framesDelivered = 0;
    } counters;
};

/// Switches the sending side on. Offsets go on where they stopped.
void ks_start(zv_ks& stream);

/// Sends what the timers and the window allow.
void ks_pump(zv_ks& stream, Ticks now, const zv_ks::SegmentSink& send);

/// Takes an acknowledgement; false when it was ignored.
bool ks_acknowledged(zv_ks& stream, std::uint64_t offset, Ticks now);

/// Takes a data segment. The caller then acknowledges `rx_next`.
void ks_received(zv_ks& stream, std::uint64_t offset, ByteView bytes);

/// The frame that acknowledges everything received in order.
[[nodiscard]] std::array<std::uint8_t, zv_ks::kFrameHeadBytes> ks_acknowledgement(const zv_ks& stream);

} // namespace zv
