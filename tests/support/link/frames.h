#pragma once

/// Frames, times and published vectors for the tests of the link.

#include "engine/util/buffer.h"
#include "engine/util/clock.h"
#include "engine/wire/frame.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zv::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes copyOf(ByteView bytes) {
    return {bytes.begin(), bytes.end()};
}

/// A frame whose payload is `payloadBytes` times the low byte of its sequence number.
Bytes frameOf(FrameType type, std::size_t payloadBytes, std::uint32_t seq = 0);

/// A plain TAKE whose samples count up from its tag.
Bytes takeFrame(std::uint64_t tag, std::uint32_t frames);

/// The sequence numbers of the whole frames in a buffer, which is emptied.
std::vector<std::uint32_t> drainSeqs(zv_buf& buffer);

/// A time that many milliseconds into a test. The clock never reads 0, which means "never".
inline Ticks atMs(double milliseconds) {
    return ticksFromMs(1e6 + milliseconds);
}

/// A value of docs/protocol-vectors.txt.
Bytes protocolVector(const std::string& name);

template <std::size_t Size>
std::array<std::uint8_t, Size> protocolVector(const std::string& name) {
    std::array<std::uint8_t, Size> value{};
    ByteWriter(value).bytes(protocolVector(name));
    return value;
}

} // namespace zv::test
