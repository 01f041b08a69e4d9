#pragma once

/// A frame that waits in a transport queue or a datagram sink, behind a header:
/// length u32, class u32, deadline u64.

#include "engine/link/traffic_class.h"
#include "engine/util/buffer.h"

#include <optional>

namespace zv {

struct SinkRecord {
    TrafficClass trafficClass = kClassControl;
    Ticks deadline = 0;
    ByteSpan frame;
    ByteSpan whole; ///< Header and frame.
};

/// Appends a record and answers where its frame now lies.
ByteSpan putRecord(zv_buf& buffer, TrafficClass trafficClass, Ticks deadline, ByteView frame);

/// The record that starts `offset` bytes into the unread part of a buffer.
[[nodiscard]] std::optional<SinkRecord> recordAt(zv_buf& buffer, std::size_t offset = 0);

void markTaken(const SinkRecord& record);

} // namespace zv
