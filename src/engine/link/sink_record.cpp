#include "engine/link/sink_record.h"

#include "engine/util/cycle_code.h"

namespace zv {
namespace {

constexpr std::size_t kHeaderBytes = 16;

ByteWriter beginRecord(ByteSpan out, std::size_t frameBytes, TrafficClass trafficClass, Ticks deadline) {
    ByteWriter writer(out);
    writer.u32(static_cast<std::uint32_t>(frameBytes)).u32(trafficClass).u64(deadline);
    return writer;
}

} // namespace

ByteSpan putRecord(zv_buf& buffer, TrafficClass trafficClass, Ticks deadline, ByteView frame) {
    const ByteSpan room = zv_buf_reserve(buffer, kHeaderBytes + frame.size());
    const ByteSpan whole = beginRecord(room, frame.size(), trafficClass, deadline).bytes(frame).written();
    zv_buf_commit(buffer, whole.size());
    return whole.subspan(kHeaderBytes);
}

ZV_SESSION_ROUND_CODE std::optional<SinkRecord> recordAt(zv_buf& buffer, std::size_t offset) {
    if (offset + kHeaderBytes > buffer.size()) return std::nullopt;
    const ByteSpan rest = buffer.unread().subspan(offset);
    ByteReader header(rest);
    const std::size_t frameBytes = header.u32();
    SinkRecord record{.trafficClass = static_cast<TrafficClass>(header.u32()), .deadline = header.u64()};
    record.whole = rest.first(kHeaderBytes + frameBytes);
    record.frame = record.whole.subspan(kHeaderBytes);
    return record;
}

void markTaken(const SinkRecord& record) {
    beginRecord(record.whole, record.frame.size(), kClassTaken, record.deadline);
}

} // namespace zv
