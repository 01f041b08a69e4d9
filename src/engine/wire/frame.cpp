#include "engine/wire/frame.h"

#include "engine/util/cycle_code.h"

#include <string_view>

namespace zv {
namespace {

constexpr std::string_view kMagic = "ZVNK";

} // namespace

ZV_SESSION_ROUND_CODE int zv_parse(ByteView bytes, zv_frame& frame, std::size_t& consumed) noexcept {
    // A stream that starts wrongly is refused at its first wrong byte.
    if (!kMagic.starts_with(asText(bytes).substr(0, kMagic.size()))) return -1;

    ByteReader reader(bytes);
    reader.skip(kMagic.size());
    const std::uint16_t version = reader.u16();
    const auto type = static_cast<FrameType>(reader.u16());
    const std::uint32_t length = reader.u32();
    const std::uint32_t seq = reader.u32();
    if (!reader.ok()) return 0;
    if (length > kMaxFramePayloadBytes) return -1;
    if (length > reader.remaining()) return 0;

    frame = {version, type, seq, reader.bytes(length)};
    consumed = reader.position();
    return 1;
}

bool parseWholeFrame(ByteView bytes, zv_frame& frame) noexcept {
    std::size_t consumed = 0;
    return zv_parse(bytes, frame, consumed) == 1 && consumed == bytes.size();
}

ZV_SESSION_ROUND_CODE ByteWriter beginFrame(ByteSpan out, FrameType type, std::uint32_t seq, std::size_t payloadBytes,
                                            std::uint16_t version) noexcept {
    ByteWriter writer(out);
    if (payloadBytes > kMaxFramePayloadBytes || out.size() < kFrameHeaderBytes + payloadBytes) writer.fail();
    writer.text(kMagic).u16(version).u16(static_cast<std::uint16_t>(type));
    writer.u32(static_cast<std::uint32_t>(payloadBytes)).u32(seq);
    return writer;
}

std::size_t zv_enc_frame(ByteSpan out, FrameType type, std::uint32_t seq, ByteView payload) noexcept {
    return beginFrame(out, type, seq, payload.size()).bytes(payload).size();
}

} // namespace zv
