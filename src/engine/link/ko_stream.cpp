#include "engine/link/ko_stream.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kInitialRtoMs = 500;
constexpr double kMinRtoMs = 200;
constexpr double kMaxRtoMs = 3000;
constexpr double kInitialWindowBytes = 8 * zv_ks::kSegmentBytes;
constexpr double kMinWindowBytes = 2 * zv_ks::kSegmentBytes;
constexpr double kMaxWindowBytes = 131072;
constexpr int kDuplicatesForRetransmit = 3;
constexpr int kMaxWaitingSegments = 2;
constexpr std::size_t kMaxStoredSegments = 64;

Ticks timeoutFrom(const zv_ks& stream, Ticks now) {
    return now + ticksFromMs(stream.rto);
}

double halvedWindow(const zv_ks& stream) {
    return std::max(static_cast<double>(stream.sent - stream.acked) / 2, kMinWindowBytes);
}

void forgetTimersAndRecovery(zv_ks& stream) {
    stream.dup_acks = 0;
    stream.fast_rtx = false;
    stream.recover = 0;
    stream.rto_at = 0;
    stream.sample_t = 0;
}

/// Sends the first segment of [offset, end) and answers its length.
std::size_t sendSegment(zv_ks& stream, std::uint64_t offset, std::uint64_t end, const zv_ks::SegmentSink& send) {
    const std::size_t length = std::min<std::uint64_t>(end - offset, zv_ks::kSegmentBytes);
    std::array<std::uint8_t, zv_ks::kFrameHeadBytes + zv_ks::kSegmentBytes> frame;
    ByteWriter writer = beginFrame(frame, FrameType::koData, 0, sizeof offset + length);
    writer.u64(offset).bytes(stream.out.unread().subspan(offset - stream.acked, length));
    ++stream.counters.segmentsSent;
    stream.counters.bytesSent += length;
    send(writer.written());
    return length;
}

void goBack(zv_ks& stream) {
    stream.ssthresh = halvedWindow(stream);
    stream.cwnd = kMinWindowBytes;
    stream.sent = stream.acked;
    stream.rto = std::min(2 * stream.rto, kMaxRtoMs);
    forgetTimersAndRecovery(stream);
    ++stream.counters.timeouts;
}

void retransmitFirst(zv_ks& stream, Ticks now, const zv_ks::SegmentSink& send) {
    sendSegment(stream, stream.acked, stream.sent, send);
    ++stream.counters.segmentsResent;
    stream.rto_at = timeoutFrom(stream, now);
    stream.sample_t = 0;
}

void fillWindow(zv_ks& stream, Ticks now, const zv_ks::SegmentSink& send) {
    const std::uint64_t end = stream.acked + stream.out.size();
    while (stream.sent < end && stream.cwnd > static_cast<double>(stream.sent - stream.acked) &&
           stream.waiting < kMaxWaitingSegments) {
        const bool isResend = stream.sent < stream.highest;
        stream.sent += sendSegment(stream, stream.sent, end, send);
        stream.highest = std::max(stream.highest, stream.sent);
        if (isResend) {
            ++stream.counters.segmentsResent;
        } else if (stream.sample_t == 0) {
            stream.sample_t = std::max<Ticks>(now, 1);
            stream.sample_end = stream.sent;
        }
        if (stream.rto_at == 0) stream.rto_at = timeoutFrom(stream, now);
    }
}

void growWindow(zv_ks& stream, double acknowledgedBytes) {
    const bool slowStart = stream.cwnd < stream.ssthresh;
    stream.cwnd += slowStart ? acknowledgedBytes : acknowledgedBytes * zv_ks::kSegmentBytes / stream.cwnd;
    stream.cwnd = std::min(stream.cwnd, kMaxWindowBytes);
}

void advance(zv_ks& stream, std::uint64_t offset, Ticks now) {
    if (stream.recover == 0) growWindow(stream, static_cast<double>(offset - stream.acked));
    zv_buf_consume(stream.out, offset - stream.acked);
    stream.acked = offset;
    stream.sent = std::max(stream.sent, offset);
    stream.dup_acks = 0;

    if (stream.sample_t != 0 && offset >= stream.sample_end) {
        stream.rtt.add(ticksToMs(ticksSince(stream.sample_t, now)));
        stream.sample_t = 0;
        stream.rto = std::clamp(stream.rtt.srtt + 4 * stream.rtt.rttvar, kMinRtoMs, kMaxRtoMs);
    }

    const bool outstanding = offset < stream.sent;
    stream.rto_at = outstanding ? timeoutFrom(stream, now) : 0;
    if (outstanding && offset < stream.recover) {
        stream.fast_rtx = true; // A partial acknowledgement shows that the next segment was lost too.
    } else {
        stream.recover = 0;
    }
}

void noteDuplicate(zv_ks& stream) {
    if (++stream.dup_acks != kDuplicatesForRetransmit) return;
    stream.fast_rtx = true;
    stream.recover = stream.sent;
    stream.cwnd = stream.ssthresh = halvedWindow(stream);
    ++stream.counters.fastRetransmits;
}

/// Appends what is new of a segment that starts at or before `rx_next`; false when nothing is.
bool appendInOrder(zv_ks& stream, std::uint64_t offset, ByteView bytes) {
    const std::uint64_t known = stream.rx_next - offset;
    if (known >= bytes.size()) return false;
    zv_buf_put(stream.in, bytes.subspan(known));
    stream.rx_next = offset + bytes.size();
    return true;
}

void appendStored(zv_ks& stream) {
    const auto isDue = [&stream](const zv_ks::Segment& segment) { return segment.offset <= stream.rx_next; };
    for (auto due = std::ranges::find_if(stream.ooo, isDue); due != stream.ooo.end();
         due = std::ranges::find_if(stream.ooo, isDue)) {
        appendInOrder(stream, due->offset, due->bytes);
        stream.ooo.erase(due);
    }
}

void store(zv_ks& stream, std::uint64_t offset, ByteView bytes) {
    if (bytes.empty() || offset - stream.rx_next >= zv_ks::kMaxUnacknowledgedBytes) return;
    if (std::ranges::find(stream.ooo, offset, &zv_ks::Segment::offset) != stream.ooo.end()) {
        ++stream.counters.duplicates;
    } else if (stream.ooo.size() < kMaxStoredSegments) {
        stream.ooo.push_back({offset, {bytes.begin(), bytes.end()}});
    }
}

} // namespace

void ks_start(zv_ks& stream) {
    stream.rto = kInitialRtoMs;
    stream.cwnd = kInitialWindowBytes;
    stream.ssthresh = kMaxWindowBytes;
    forgetTimersAndRecovery(stream);
    stream.on = true;
    stream.stopping = false;
    ++stream.counters.switchOns;
}

void ks_pump(zv_ks& stream, Ticks now, const zv_ks::SegmentSink& send) {
    // The timer does not run while our own segments still wait for the leg.
    if (stream.waiting > 0 && stream.rto_at != 0) stream.rto_at = std::max(stream.rto_at, timeoutFrom(stream, now));
    if (stream.rto_at != 0 && stream.rto_at <= now && stream.sent > stream.acked) goBack(stream);
    if (stream.fast_rtx && stream.sent > stream.acked) retransmitFirst(stream, now, send);
    stream.fast_rtx = false;
    fillWindow(stream, now, send);
}

bool ks_acknowledged(zv_ks& stream, std::uint64_t offset, Ticks now) {
    if (!stream.on || offset > stream.highest) return false;
    if (offset > stream.acked) {
        advance(stream, offset, now);
    } else if (offset == stream.acked && stream.sent > offset) {
        noteDuplicate(stream);
    }
    return true;
}

void ks_received(zv_ks& stream, std::uint64_t offset, ByteView bytes) {
    ++stream.counters.segmentsReceived;
    if (offset > stream.rx_next) {
        store(stream, offset, bytes);
    } else if (appendInOrder(stream, offset, bytes)) {
        appendStored(stream);
    } else {
        ++stream.counters.duplicates;
    }
}

std::array<std::uint8_t, zv_ks::kFrameHeadBytes> ks_acknowledgement(const zv_ks& stream) {
    std::array<std::uint8_t, zv_ks::kFrameHeadBytes> frame{};
    beginFrame(frame, FrameType::koAck, 0, sizeof stream.rx_next).u64(stream.rx_next);
    return frame;
}

} // namespace zv
