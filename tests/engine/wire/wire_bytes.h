#pragma once

/// Expected bytes written out by hand, as hexadecimal with blanks between fields.

#include "engine/wire/frame.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

using WireBytes = std::vector<std::uint8_t>;

inline WireBytes wireBytes(std::string hex) {
    std::erase(hex, ' ');
    WireBytes bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2) bytes.push_back(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

/// Runs a frame writer on a roomy buffer and returns what it wrote.
WireBytes encoded(auto write) {
    WireBytes bytes(20000);
    bytes.resize(write(ByteSpan(bytes)));
    return bytes;
}

inline zv_frame parsed(const WireBytes& bytes) {
    zv_frame frame;
    std::size_t consumed = 0;
    zv_parse(bytes, frame, consumed);
    return frame;
}

inline WireBytes payloadOf(const WireBytes& bytes) {
    const ByteView payload = parsed(bytes).payload;
    return {payload.begin(), payload.end()};
}

} // namespace zv::test
