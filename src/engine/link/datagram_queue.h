#pragma once

/// Turns an unreliable datagram path into a measured one. The queue numbers every datagram, learns
/// from selective acknowledgements which arrived, retransmits live ones while they are still useful,
/// probes a path that has stalled, and paces the sender. It is also the receiver of the other direction.
///
/// It does no input or output: its one thread passes the time, hands it received messages and sends
/// the messages that it writes. A writing function answers the message's length, or 0 for none.

#include "engine/link/datagram_messages.h"
#include "engine/link/datagram_pacing.h"
#include "engine/link/datagram_receiver.h"
#include "engine/link/rate_ceiling.h"
#include "engine/link/round_trip.h"
#include "engine/link/traffic_class.h"
#include "engine/util/bytes.h"
#include "engine/util/clock.h"
#include "os/contract.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv {

/// The path keeps pointers to it, so it never moves.
struct zv_dgq {
    /// Receives what was given up: the plain frame when it was sent sealed. It must not call the queue, whose
    /// sends, acknowledgements and losses may overwrite the bytes that it is looking at.
    using LostHook = std::function<void(TrafficClass, ByteView payload, Ticks now)>;

    static constexpr std::size_t kSlots = 1024;

    /// One transmission that has not been acknowledged.
    struct Slot {
        bool inUse = false;
        bool awaitsRetransmission = false;
        bool appLimited = false;
        TrafficClass trafficClass = kClassService;
        std::uint32_t sequence = 0;
        std::uint32_t id = 0;
        unsigned transmission = 1;
        Ticks sentAt = 0;
        Ticks expiry = 0;
        Ticks deadline = 0;                   ///< Of the backing track.
        Ticks liveDeadline = 0;               ///< Of the take.
        std::uint64_t acknowledgedBefore = 0; ///< With `lastDataAckBefore`, the base of a delivery rate.
        Ticks lastDataAckBefore = 0;
    };

    /// Kept apart from the slots, which every poll walks.
    struct Copy {
        std::array<std::uint8_t, kMaxQueuePayloadBytes> bytes;
        std::size_t length = 0;

        void assign(ByteView source) { length = ByteWriter(bytes).bytes(source).size(); }
        [[nodiscard]] ByteView view() const { return ByteView(bytes).first(length); }
    };

    LostHook onLost;
    bool inLostHook = false;
    [[no_unique_address]] os::Pinned pinned;
    std::vector<Slot> slots;
    std::vector<Copy> payloads;
    std::vector<Copy> plainCopies; ///< Empty until something is sent sealed.
    std::vector<std::uint32_t> retransmissions;

    Ticks now = 0; ///< As last told.
    std::uint32_t nextSequence = 0;
    std::uint64_t sequencesTaken = 0; ///< Tells a number never sent from one sent before a wrap.
    /// No slot of a number taken before this many is in use: a poll walks only the slots from there on.
    std::uint64_t takenBeforeAnyInUse = 0;
    std::uint32_t inFlight = 0; ///< Of the live classes.
    std::optional<std::uint32_t> highestAcknowledged;
    Ticks lastAck = 0;
    Ticks lastDataAck = 0;
    Ticks firstUnacknowledged = 0; ///< The first live send since the last acknowledgement.
    RoundTrip rtt;
    double lastRttMs = 0;

    bool stalled = false;    ///< Only probes go out.
    bool afterStall = false; ///< Old take datagrams are rationed, so that they do not bury new ones.
    Ticks stallStart = 0;
    Ticks lastProbe = 0;
    double credit = 0;
    Ticks creditAt = 0;

    DatagramPacing pacing;
    RateCeiling ceiling;
    DatagramReceiver receiver;

    struct Counters {
        std::uint64_t put = 0, retransmitted = 0, acknowledged = 0, lost = 0, late = 0;
        std::uint64_t windowRefusals = 0, pacingRefusals = 0, spareGrants = 0, appLimited = 0, creditWaits = 0;
        std::uint64_t stalls = 0, probes = 0, pings = 0;
        std::uint64_t acksReceived = 0, ridesReceived = 0, malformed = 0;
        double stallMs = 0;
    } counters;
};

void zv_dgq_init(zv_dgq& queue, zv_dgq::LostHook on_lost);
void zv_dgq_free(zv_dgq& queue);
void zv_dgq_pace(zv_dgq& queue, bool on);
void zv_dgq_relay_cap(zv_dgq& queue, double bytes_per_second, double overhead_bytes);

/// Makes room for plain copies now, not at the first sealed send.
void zv_dgq_plain_on(zv_dgq& queue);

// Sending

[[nodiscard]] bool zv_dgq_room(zv_dgq& queue, TrafficClass trafficClass);

/// Whether a datagram outside the live classes fits beside them now; if so, it is booked.
[[nodiscard]] bool zv_dgq_spare(zv_dgq& queue, Ticks now, std::size_t bytes);

std::size_t zv_dgq_send(zv_dgq& queue, TrafficClass trafficClass, ByteView payload, Ticks deadline, Ticks now,
                        ByteSpan out);
std::size_t zv_dgq_send_sealed(zv_dgq& queue, TrafficClass trafficClass, ByteView sealed, ByteView plain,
                               Ticks deadline, Ticks now, ByteSpan out);

/// The clocked work: measuring, and noticing stalls and losses.
void zv_dgq_poll(zv_dgq& queue, Ticks now);

/// One retransmission; call it until it answers 0.
std::size_t zv_dgq_retx(zv_dgq& queue, Ticks now, ByteSpan out);

/// The class of the data message written last.
[[nodiscard]] TrafficClass zv_dgq_last_class(const zv_dgq& queue);

/// A probe when the path is stalled and one is due; zv_dgq_ping always writes one.
std::size_t zv_dgq_probe(zv_dgq& queue, Ticks now, ByteSpan out);
std::size_t zv_dgq_ping(zv_dgq& queue, Ticks now, ByteSpan out);

/// 0, or -1 for a malformed acknowledgement or one of something never sent.
int zv_dgq_on_ack(zv_dgq& queue, ByteView message, Ticks now);
int zv_dgq_on_ack_ride(zv_dgq& queue, ByteView ride, Ticks now);
void zv_dgq_on_owd_q(zv_dgq& queue, std::uint16_t report, Ticks now);

/// Gives everything up, and answers how many live datagrams it reported lost.
unsigned zv_dgq_flush_lost(zv_dgq& queue, Ticks now);

/// Payload bytes that are sent and not acknowledged.
[[nodiscard]] std::size_t zv_dgq_unacked(const zv_dgq& queue);

// Receiving

/// 1 with the payload to deliver, 0 for a duplicate, -1 when malformed.
int zv_dgq_on_data(zv_dgq& queue, ByteView message, Ticks now, ByteView& payload);
int zv_dgq_on_probe(zv_dgq& queue, ByteView message, Ticks now);
std::size_t zv_dgq_ack(zv_dgq& queue, Ticks now, ByteSpan out);
std::size_t zv_dgq_ack_ride(zv_dgq& queue, Ticks now, ByteSpan out);

/// The send time stamp for `now`, and what the receiver makes of the peer's stamps.
[[nodiscard]] std::uint32_t zv_dgq_ts(Ticks now);
void zv_dgq_owd_rx(zv_dgq& queue, std::uint32_t stamp, Ticks now);
std::uint16_t zv_dgq_owd_q(zv_dgq& queue);

/// The statistics text for the log.
[[nodiscard]] std::string zv_dgq_line(const zv_dgq& queue, Ticks now);

/// Milliseconds; -1 before the first sample.
[[nodiscard]] double zv_dgq_min_rtt(const zv_dgq& queue);

} // namespace zv
