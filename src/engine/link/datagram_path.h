#pragma once

#include "engine/link/datagram_queue.h"
#include "engine/link/sink_record.h"
#include "engine/link/transport.h"

#include <cstdint>

namespace zv {

/// What QUIC and the UDP leg have in common: the way from the transport's datagram sink, through
/// cutting and end-to-end sealing, into a datagram queue. A subclass puts the messages on the wire.
class DatagramPath {
public:
    struct Counters {
        std::uint64_t expired = 0;    ///< Live records whose deadline passed in the sink.
        std::uint64_t pieces = 0;     ///< Datagrams that carried one piece of an audio frame.
        std::uint64_t overflowed = 0; ///< Other frames too long for a datagram, which took the stream.
        std::uint64_t koSegments = 0;
    };

    zv_dgq queue;
    zv_tr* transport = nullptr; ///< Hears of every datagram that is given up.
    Counters path;

    void useTransport(zv_tr& tr);

    /// Sends a due stall probe and the retransmissions.
    void sendRepairs(Ticks now);

    /// Sends the sink's records that have room. Live records keep their order; others may pass them.
    void sendRecords(zv_buf& sink, zv_buf& overflow, Ticks now);

    /// Empties the sink, reports its live records lost and answers how many they were.
    unsigned reportSinkLost(zv_buf& sink, Ticks now);

    /// The frame inside a received data message; empty for a duplicate and for anything malformed.
    ByteView takeData(ByteView message, Ticks now);

protected:
    /// With `dropsLateTakes` a take record expires in the sink as a backing-track record does.
    explicit DatagramPath(bool dropsLateTakes);
    DatagramPath(const DatagramPath&) = delete;
    DatagramPath& operator=(const DatagramPath&) = delete;
    virtual ~DatagramPath() = default;

    [[nodiscard]] virtual bool canTransmit() const = 0;

    /// Puts a probe or a data message on the wire. `recordClass` may be kClassKoSegment.
    virtual void transmit(ByteView message, TrafficClass recordClass, Ticks now) = 0;

    /// The pieces of one record are transmitted between these two calls, with nothing asked of the path in between,
    /// so that a subclass may put them on the wire together.
    virtual void beginPieces() {}
    virtual void endPieces() {}

    /// A record has gone out, as `datagrams` messages of `messageBytes` together.
    virtual void recordSent(const SinkRecord&, std::size_t /*datagrams*/, std::size_t /*messageBytes*/) {}

private:
    /// What has had to stay behind in one walk over the sink.
    struct Waiting {
        bool live = false;
        bool koSegment = false;
    };

    [[nodiscard]] std::size_t sealOverhead() const;
    bool dispose(const SinkRecord& record, Waiting& waiting, zv_buf& overflow, Ticks now);
    void emit(const SinkRecord& record, zv_buf& overflow, Ticks now);
    std::size_t sendOne(const SinkRecord& record, ByteView frame, Ticks now);

    bool dropsLateTakes_;
};

} // namespace zv
