#pragma once

/// The link transport stands between a session, which makes frames, and a connection, which moves
/// bytes. It queues frames by class, drops live ones that are late, and feeds the connection's
/// buffers (its sinks) only while they have room. Network thread only.

#include "engine/link/ko_stream.h"
#include "engine/link/traffic_class.h"
#include "engine/util/buffer.h"
#include "engine/util/clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zv {

struct zv_ladder;

/// Bytes that may wait in the main sink, and in a datagram sink.
inline constexpr std::size_t kSinkLimitBytes = 16384;

/// Sees, and may patch, each frame just before it is committed to a sink.
using WireHook = std::function<void(TrafficClass, ByteSpan frame, Ticks now)>;

/// Sees each frame that was dropped or lost. It must not send.
using DropHook = std::function<void(TrafficClass, ByteView frame, Ticks now)>;

/// Writes the envelope of a frame for a channel and answers 0, or a negative code.
using SealHook = std::function<int(int channel, ByteView frame, ByteSpan out, std::size_t& length)>;

using ClassCounts = std::array<std::uint64_t, kTrafficClasses>;

struct zv_tr {
    zv_buf* sink = nullptr; ///< The connection's main output; none while detached.
    std::size_t sink_limit = 0;
    zv_buf* sink_a = nullptr; ///< Stream sink of resends, while a datagram path is attached.
    zv_buf* sink_b = nullptr; ///< Datagram sink.
    std::size_t sink_b_limit = 0;

    std::array<zv_buf, 3> q;               ///< Control, live and resend records.
    std::array<std::uint64_t, 3> queued{}; ///< Frame bytes in each queue.

    WireHook on_wire;
    DropHook on_drop;
    SealHook seal; ///< Set by the sealing controller; none on a plain link.

    zv_ladder* ladder = nullptr; ///< Set while live audio runs on the UDP leg.
    std::unique_ptr<zv_ks> ks;
    bool ks_allowed = false; ///< The peer understands the K/O stream.
    bool hold_live = false;  ///< The backing track is held back while it would travel over TCP.

    ClassCounts sent_n{}, sent_b{};
    ClassCounts drop_n{}, drop_b{};
    ClassCounts lost_n{}, lost_b{};
    std::uint64_t backlog_max = 0;
    std::uint64_t thinned = 0;
    std::uint64_t hold_drops = 0;
    std::uint64_t seal_fail = 0;
};

void zv_tr_init(zv_tr& tr, WireHook on_wire, DropHook on_drop);

/// Attaches the main sink of a new connection. A limit of 0 means none.
void zv_tr_up(zv_tr& tr, zv_buf& sink, std::size_t limit);

/// Detaches every sink and discards what is queued, without calling the drop hook.
void zv_tr_down(zv_tr& tr);
void zv_tr_free(zv_tr& tr);

/// Attaches a datagram path; -1 while no main sink is attached.
int zv_tr_set_sinks(zv_tr& tr, zv_buf& sink_a, zv_buf& sink_b, std::size_t limit_b);

/// Detaches the datagram path and takes the unsent records of `buffer` back; answers how many.
int zv_tr_unsink(zv_tr& tr, zv_buf* buffer);

/// 0 queued or sent, 1 dropped, -1 detached. Only live classes heed the deadline; 0 means none.
int zv_tr_send(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks deadline, Ticks now);

/// Room at the end of the main sink for a frame of at most `bytes` that `zv_tr_send` would put there at once, with
/// nothing queued before it, so that the frame can be written where it goes; empty when it would be queued, sealed,
/// dropped or thinned, and then it goes through `zv_tr_send`. The room is valid until the sink changes.
ByteSpan zv_tr_room_at_once(zv_tr& tr, TrafficClass trafficClass, std::size_t bytes, Ticks deadline, Ticks now);
/// Sends the frame of `bytes` written at the start of that room, as `zv_tr_send` would have sent it.
void zv_tr_sent_at_once(zv_tr& tr, TrafficClass trafficClass, std::size_t bytes, Ticks now);

/// Moves queued frames into the sinks that have room.
void zv_tr_flush(zv_tr& tr, Ticks now);

/// Bytes that wait in the queues and the sinks.
[[nodiscard]] std::uint64_t zv_tr_backlog(const zv_tr& tr);

/// A datagram path has given a frame up.
void zv_tr_lost(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks now);

/// Appends a frame to a stream buffer, sealed for the channel when the link is sealed.
/// Answers the bytes appended; 0 when sealing failed, which is counted.
std::size_t zv_tr_put_stream(zv_tr& tr, zv_buf& stream, int channel, ByteView frame);

/// The not-sent low-water mark and the send window of a connection, in bytes.
constexpr int zv_tr_lowat(const zv_tr*) {
    return 16384;
}
constexpr int zv_tr_sndbuf(const zv_tr*) {
    return 131072;
}

/// Sends control and resend frames through the K/O stream from now on; true when that is new.
bool zv_tr_ks_on(zv_tr& tr, Ticks now);

/// Asks the K/O stream to stop; true once all that it sent is acknowledged and it is off.
bool zv_tr_ks_off(zv_tr& tr);

/// Takes the payload of a received K/O data or acknowledgement frame; -1 when it is too short.
int zv_tr_ks_rx(zv_tr& tr, FrameType type, ByteView payload, Ticks now);

/// The next whole frame of the received K/O stream: 1, 0 when there is none, -1 for a broken stream.
/// After handling the frame the caller consumes `length` bytes.
int zv_tr_ks_next(zv_tr& tr, zv_frame& frame, std::size_t& length);
void zv_tr_ks_consume(zv_tr& tr, std::size_t length);

} // namespace zv
