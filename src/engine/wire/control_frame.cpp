#include "engine/wire/control_frame.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zv {
namespace {

constexpr std::size_t kHeadBytes = 12;

/// The value as it travels; nothing when the message cannot hold such a value.
std::optional<ByteView> encodedValue(const zv_ctl_msg& message) {
    static constexpr std::array<std::uint8_t, 2> kFlagBytes = {0, 1};
    switch (message.kind) {
    case ControlKind::none: return ByteView();
    case ControlKind::real: return asBytes(std::span(&message.real, 1));
    case ControlKind::flag: return ByteView(kFlagBytes).subspan(message.flag ? 1 : 0, 1);
    case ControlKind::integer: return asBytes(std::span(&message.integer, 1));
    case ControlKind::text:
    case ControlKind::bytes: return message.data;
    case ControlKind::list:
        if (message.listCount > message.list.size()) return std::nullopt;
        return asBytes(std::span(message.list).first(message.listCount));
    }
    return std::nullopt;
}

bool decodeValue(ByteView value, zv_ctl_msg& message) {
    ByteReader reader(value);
    switch (message.kind) {
    case ControlKind::none: return reader.finished();
    case ControlKind::real: message.real = reader.f64(); return reader.finished() && !std::isnan(message.real);
    case ControlKind::flag: {
        const std::uint8_t flag = reader.u8();
        message.flag = flag != 0;
        return reader.finished() && flag <= 1;
    }
    case ControlKind::integer: message.integer = reader.i64(); return reader.finished();
    case ControlKind::text:
    case ControlKind::bytes: message.data = value; return true;
    case ControlKind::list:
        message.listCount = std::min(value.size() / sizeof(std::int64_t), message.list.size());
        reader.copyTo(std::span(message.list).first(message.listCount));
        return reader.finished();
    }
    return false;
}

bool withinLimits(const zv_ctl_msg& message, ByteView value) {
    return message.op >= control_op::state && message.op <= control_op::event && !message.name.empty() &&
           message.name.size() <= kMaxControlNameBytes && value.size() <= kMaxControlValueBytes;
}

bool isVisibleAscii(char character) {
    return character >= '!' && character <= '~';
}

} // namespace

ZV_SESSION_ROUND_CODE std::size_t zv_ctl_frame_bytes(const zv_ctl_msg& message) noexcept {
    const auto value = encodedValue(message);
    if (!value || !withinLimits(message, *value)) return 0;
    return kFrameHeaderBytes + kHeadBytes + message.name.size() + value->size();
}

ZV_SESSION_ROUND_CODE std::size_t zv_enc_ctl(ByteSpan out, std::uint32_t seq, const zv_ctl_msg& message) noexcept {
    const std::size_t frameBytes = zv_ctl_frame_bytes(message);
    if (frameBytes == 0) return 0;
    const ByteView value = *encodedValue(message);
    ByteWriter writer = beginFrame(out, FrameType::control, seq, frameBytes - kFrameHeaderBytes);
    writer.u8(message.op).u8(message.origin).u8(static_cast<std::uint8_t>(message.kind));
    writer.u8(static_cast<std::uint8_t>(message.name.size())).u32(message.id);
    return writer.u32(static_cast<std::uint32_t>(value.size())).text(message.name).bytes(value).size();
}

int zv_dec_ctl(const zv_frame& frame, zv_ctl_msg& message) noexcept {
    message = {};
    ByteReader reader(frame.payload);
    message.op = reader.u8();
    message.origin = reader.u8();
    message.kind = static_cast<ControlKind>(reader.u8());
    const std::size_t nameBytes = reader.u8();
    message.id = reader.u32();
    const std::size_t valueBytes = reader.u32();
    message.name = reader.text(nameBytes);
    const ByteView value = reader.bytes(valueBytes);

    const bool wellFormed = frame.type == FrameType::control && reader.finished() && withinLimits(message, value) &&
                            message.origin <= control_origin::producer &&
                            std::ranges::all_of(message.name, isVisibleAscii);
    return wellFormed && decodeValue(value, message) ? 0 : -1;
}

} // namespace zv
