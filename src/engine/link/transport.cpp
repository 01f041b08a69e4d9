#include "engine/link/transport.h"

#include "engine/link/rate_ladder.h"
#include "engine/link/sink_record.h"
#include "engine/seal/sealed_session.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace zv {
namespace {

enum Queue : std::size_t { kControlQueue, kLiveQueue, kResendQueue };

constexpr int kSent = 0;
constexpr int kDropped = 1;

TrafficClass knownClass(TrafficClass trafficClass) {
    return trafficClass < kTrafficClasses ? trafficClass : kClassControl;
}

Queue queueOf(TrafficClass trafficClass) {
    if (trafficClass == kClassControl) return kControlQueue;
    return trafficClass == kClassResend ? kResendQueue : kLiveQueue;
}

std::uint64_t queuedBytes(const zv_tr& tr) {
    return std::accumulate(tr.queued.begin(), tr.queued.end(), std::uint64_t{0});
}

bool koStreamRuns(const zv_tr& tr) {
    return tr.ks && tr.ks->on;
}

void enqueue(zv_tr& tr, TrafficClass trafficClass, Ticks deadline, ByteView frame) {
    const Queue queue = queueOf(trafficClass);
    putRecord(tr.q[queue], trafficClass, deadline, frame);
    tr.queued[queue] += frame.size();
}

void countSent(zv_tr& tr, TrafficClass trafficClass, std::size_t bytes) {
    ++tr.sent_n[trafficClass];
    tr.sent_b[trafficClass] += bytes;
}

void drop(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks now) {
    ++tr.drop_n[trafficClass];
    tr.drop_b[trafficClass] += frame.size();
    if (tr.on_drop) tr.on_drop(trafficClass, frame, now);
}

/// Drops a live frame that is late, or that the live hold keeps off TCP.
bool dropIfUseless(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks deadline, Ticks now) {
    if (!hasPassed(deadline, now)) {
        if (trafficClass != kClassMinus || !tr.hold_live || tr.sink_b) return false;
        ++tr.hold_drops;
    }
    drop(tr, trafficClass, frame, now);
    return true;
}

/// Lets the ladder's share of the take frames through, evenly spread.
bool dropIfThinned(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks now) {
    if (trafficClass != kClassTake || !tr.ladder || tr.ladder->share >= 1) return false;
    tr.ladder->running_sum += tr.ladder->share;
    if (tr.ladder->running_sum >= 1) {
        tr.ladder->running_sum -= 1;
        return false;
    }
    ++tr.ladder->thinned;
    ++tr.thinned;
    drop(tr, trafficClass, frame, now);
    return true;
}

bool koStreamHasRoom(const zv_ks& stream, Queue queue) {
    if (stream.stopping || stream.out.size() >= zv_ks::kMaxUnacknowledgedBytes) return false;
    return queue == kControlQueue || stream.acked + stream.out.size() == stream.sent;
}

/// Resends enter only an empty sink, so that they never stand in front of anything more urgent.
bool hasRoom(const zv_tr& tr, Queue queue) {
    if (koStreamRuns(tr) && queue != kLiveQueue) return koStreamHasRoom(*tr.ks, queue);
    if (tr.sink_b && queue == kLiveQueue) return tr.sink_b->size() < tr.sink_b_limit;
    if (tr.sink_b && queue == kResendQueue) return tr.sink_a->empty();
    if (tr.sink_limit == 0) return true;
    return queue == kResendQueue ? tr.sink->empty() : tr.sink->size() < tr.sink_limit;
}

/// Datagram paths seal these frames themselves, after cutting them to size.
void emitDatagram(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks deadline, Ticks now) {
    const ByteSpan copy = putRecord(*tr.sink_b, trafficClass, deadline, frame);
    if (tr.on_wire) tr.on_wire(trafficClass, copy, now);
    countSent(tr, trafficClass, frame.size());
}

void emit(zv_tr& tr, const SinkRecord& record, Ticks now) {
    const TrafficClass trafficClass = record.trafficClass;
    const bool reliable = queueOf(trafficClass) != kLiveQueue;
    if (!reliable && tr.sink_b) return emitDatagram(tr, trafficClass, record.frame, record.deadline, now);

    if (tr.on_wire) tr.on_wire(trafficClass, record.frame, now);
    std::size_t bytes = record.frame.size();
    if (reliable && koStreamRuns(tr)) {
        zv_buf_put(tr.ks->out, record.frame);
    } else if (trafficClass == kClassResend && tr.sink_a) {
        bytes = zv_tr_put_stream(tr, *tr.sink_a, kChannelSecond, record.frame);
    } else {
        bytes = zv_tr_put_stream(tr, *tr.sink, kChannelMain, record.frame);
    }
    if (bytes > 0) countSent(tr, trafficClass, bytes);
}

/// A frame that nothing waits before, and that the plain main sink has room for, goes into it at once: what
/// queueing it and draining the queues would do in the same call, without its copy into the queue and back out.
bool goesAtOnce(const zv_tr& tr, TrafficClass trafficClass) {
    const bool nothingWaits = std::ranges::all_of(tr.q, &zv_buf::empty);
    return nothingWaits && !koStreamRuns(tr) && !tr.sink_b && !tr.seal && hasRoom(tr, queueOf(trafficClass));
}

/// Commits the frame that lies at the end of the main sink, as `emit` would have put it there.
void commitAtOnce(zv_tr& tr, TrafficClass trafficClass, std::size_t bytes, Ticks now) {
    if (tr.on_wire) tr.on_wire(trafficClass, zv_buf_reserve(*tr.sink, bytes), now);
    zv_buf_commit(*tr.sink, bytes);
    countSent(tr, trafficClass, bytes);
}

bool emitAtOnce(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks now) {
    if (!goesAtOnce(tr, trafficClass)) return false;
    std::ranges::copy(frame, zv_buf_reserve(*tr.sink, frame.size()).begin());
    commitAtOnce(tr, trafficClass, frame.size(), now);
    return true;
}

/// False when the queue stopped for want of room.
bool drainQueue(zv_tr& tr, Queue queue, Ticks now) {
    while (const auto record = recordAt(tr.q[queue])) {
        if (!dropIfUseless(tr, record->trafficClass, record->frame, record->deadline, now)) {
            if (!hasRoom(tr, queue)) return false;
            emit(tr, *record, now);
        }
        tr.queued[queue] -= record->frame.size();
        zv_buf_consume(tr.q[queue], record->whole.size());
    }
    return true;
}

ZV_SESSION_ROUND_CODE void drainQueues(zv_tr& tr, Ticks now) {
    for (const Queue queue : {kControlQueue, kLiveQueue, kResendQueue}) {
        // With one sink for all, a later queue must not overtake a blocked one.
        if (!drainQueue(tr, queue, now) && !tr.sink_b) return;
    }
}

void pumpKoStream(zv_tr& tr, Ticks now) {
    ks_pump(*tr.ks, now, [&tr](ByteView segment) {
        if (!tr.sink_b) return enqueue(tr, kClassService, 0, segment);
        putRecord(*tr.sink_b, kClassKoSegment, 0, segment);
        countSent(tr, kClassService, segment.size());
        ++tr.ks->waiting;
    });
}

void acknowledgeKoStream(zv_tr& tr, Ticks now) {
    const auto frame = ks_acknowledgement(*tr.ks);
    if (tr.sink_b) {
        emitDatagram(tr, kClassService, frame, 0, now);
    } else {
        enqueue(tr, kClassService, 0, frame);
    }
}

zv_ks& koStreamOf(zv_tr& tr) {
    if (!tr.ks) tr.ks = std::make_unique<zv_ks>();
    return *tr.ks;
}

void dropDatagramPath(zv_tr& tr) {
    tr.sink_a = nullptr;
    tr.sink_b = nullptr;
    tr.sink_b_limit = 0;
}

} // namespace

void zv_tr_init(zv_tr& tr, WireHook on_wire, DropHook on_drop) {
    tr = zv_tr{.on_wire = std::move(on_wire), .on_drop = std::move(on_drop)};
}

void zv_tr_up(zv_tr& tr, zv_buf& sink, std::size_t limit) {
    zv_tr_down(tr);
    tr.sink = &sink;
    tr.sink_limit = limit;
}

void zv_tr_down(zv_tr& tr) {
    for (zv_buf& queue : tr.q) zv_buf_clear(queue);
    tr.queued = {};
    tr.sink = nullptr;
    dropDatagramPath(tr);
    tr.ks.reset();
    tr.ks_allowed = false;
}

void zv_tr_free(zv_tr& tr) {
    zv_tr_down(tr);
    for (zv_buf& queue : tr.q) zv_buf_free(queue);
}

int zv_tr_set_sinks(zv_tr& tr, zv_buf& sink_a, zv_buf& sink_b, std::size_t limit_b) {
    if (!tr.sink) return -1;
    tr.sink_a = &sink_a;
    tr.sink_b = &sink_b;
    tr.sink_b_limit = limit_b;
    return 0;
}

int zv_tr_unsink(zv_tr& tr, zv_buf* buffer) {
    if (!tr.sink) return 0;
    dropDatagramPath(tr);
    if (tr.ks) tr.ks->waiting = 0;
    if (!buffer) return 0;

    // Frames that never left keep their place ahead of newer ones.
    const zv_buf newer = std::exchange(tr.q[kLiveQueue], {});
    int takenBack = 0;
    while (const auto record = recordAt(*buffer)) {
        if (isLive(record->trafficClass) || record->trafficClass == kClassService) {
            enqueue(tr, record->trafficClass, record->deadline, record->frame);
            ++takenBack;
        }
        zv_buf_consume(*buffer, record->whole.size());
    }
    zv_buf_put(tr.q[kLiveQueue], newer.unread());
    return takenBack;
}

ZV_SESSION_ROUND_CODE int zv_tr_send(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks deadline, Ticks now) {
    if (!tr.sink) return -1;
    trafficClass = knownClass(trafficClass);
    if (!isLive(trafficClass)) deadline = 0;
    if (dropIfUseless(tr, trafficClass, frame, deadline, now)) return kDropped;
    if (dropIfThinned(tr, trafficClass, frame, now)) return kDropped;

    if (trafficClass == kClassService && tr.sink_b) {
        emitDatagram(tr, trafficClass, frame, deadline, now);
        return kSent;
    }
    if (emitAtOnce(tr, trafficClass, frame, now)) return kSent;
    enqueue(tr, trafficClass, deadline, frame);
    zv_tr_flush(tr, now);
    tr.backlog_max = std::max(tr.backlog_max, queuedBytes(tr));
    return kSent;
}

ZV_SESSION_ROUND_CODE ByteSpan zv_tr_room_at_once(zv_tr& tr, TrafficClass trafficClass, std::size_t bytes,
                                                  Ticks deadline, Ticks now) {
    if (!tr.sink || trafficClass >= kTrafficClasses) return {};
    // The frames that `zv_tr_send` might drop or thin go through it, where the drop hook sees them whole.
    const bool mayBeDropped = isLive(trafficClass) && hasPassed(deadline, now);
    if (mayBeDropped || trafficClass == kClassMinus || (trafficClass == kClassTake && tr.ladder)) return {};
    return goesAtOnce(tr, trafficClass) ? zv_buf_reserve(*tr.sink, bytes) : ByteSpan{};
}

ZV_SESSION_ROUND_CODE void zv_tr_sent_at_once(zv_tr& tr, TrafficClass trafficClass, std::size_t bytes, Ticks now) {
    commitAtOnce(tr, trafficClass, bytes, now);
}

ZV_ROUND_CODE void zv_tr_flush(zv_tr& tr, Ticks now) {
    if (!tr.sink) return;
    if (!koStreamRuns(tr)) return drainQueues(tr, now);

    pumpKoStream(tr, now);
    drainQueues(tr, now);
    const std::uint64_t liveBefore = tr.queued[kLiveQueue];
    pumpKoStream(tr, now);
    if (tr.queued[kLiveQueue] != liveBefore) drainQueues(tr, now);
}

ZV_SESSION_ROUND_CODE std::uint64_t zv_tr_backlog(const zv_tr& tr) {
    std::uint64_t bytes = queuedBytes(tr);
    if (tr.sink) bytes += tr.sink->size();
    // Beside the UDP leg the resend sink is the main sink itself.
    if (tr.sink_a && tr.sink_a != tr.sink) bytes += tr.sink_a->size();
    if (tr.sink_b) bytes += tr.sink_b->size();
    return bytes;
}

void zv_tr_lost(zv_tr& tr, TrafficClass trafficClass, ByteView frame, Ticks now) {
    trafficClass = knownClass(trafficClass);
    ++tr.lost_n[trafficClass];
    tr.lost_b[trafficClass] += frame.size();
    if (tr.on_drop) tr.on_drop(trafficClass, frame, now);
}

std::size_t zv_tr_put_stream(zv_tr& tr, zv_buf& stream, int channel, ByteView frame) {
    if (!tr.seal) {
        zv_buf_put(stream, frame);
        return frame.size();
    }
    std::size_t length = 0;
    if (tr.seal(channel, frame, zv_buf_reserve(stream, frame.size() + kSealOverhead), length) != 0) {
        ++tr.seal_fail;
        return 0;
    }
    zv_buf_commit(stream, length);
    return length;
}

bool zv_tr_ks_on(zv_tr& tr, Ticks now) {
    if (!tr.sink || !tr.ks_allowed || koStreamRuns(tr)) return false;
    ks_start(koStreamOf(tr));
    zv_tr_flush(tr, now);
    return true;
}

bool zv_tr_ks_off(zv_tr& tr) {
    if (!koStreamRuns(tr)) return false;
    zv_ks& stream = *tr.ks;
    stream.stopping = !stream.out.empty();
    if (stream.stopping) return false;
    stream.on = false;
    ++stream.counters.switchOffs;
    return true;
}

int zv_tr_ks_rx(zv_tr& tr, FrameType type, ByteView payload, Ticks now) {
    ByteReader reader(payload);
    const std::uint64_t offset = reader.u64();
    if (!reader.ok()) return -1;

    zv_ks& stream = koStreamOf(tr);
    if (type == FrameType::koAck) {
        if (ks_acknowledged(stream, offset, now) && tr.sink) pumpKoStream(tr, now);
    } else {
        ks_received(stream, offset, reader.rest());
        if (tr.sink) acknowledgeKoStream(tr, now);
    }
    return 0;
}

int zv_tr_ks_next(zv_tr& tr, zv_frame& frame, std::size_t& length) {
    while (tr.ks && tr.ks->in.size() >= kFrameHeaderBytes) {
        if (const int parsed = zv_parse(tr.ks->in.unread(), frame, length); parsed != 1) return parsed;
        if (frame.type != FrameType::koData && frame.type != FrameType::koAck) {
            ++tr.ks->counters.framesDelivered;
            return 1;
        }
        zv_tr_ks_consume(tr, length);
    }
    return 0;
}

void zv_tr_ks_consume(zv_tr& tr, std::size_t length) {
    if (tr.ks) zv_buf_consume(tr.ks->in, length);
}

} // namespace zv
