#pragma once

/// The CONTROL frame: one named value with an operation.

#include "engine/wire/frame.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zv {

inline constexpr std::size_t kMaxControlNameBytes = 63;
inline constexpr std::size_t kMaxControlValueBytes = 65536;
inline constexpr std::size_t kMaxControlListValues = 8;

namespace control_op {
enum Op : std::uint8_t { state = 1, set, rejected, snapshot, event };
}
namespace control_origin {
enum Origin : std::uint8_t { none, performer, producer };
}

enum class ControlKind : std::uint8_t { none, real, flag, text, integer, bytes, list };

/// `name` and `data` are borrowed: from the frame when read, from the caller when written.
struct zv_ctl_msg {
    std::uint8_t op = 0;     ///< A `control_op`.
    std::uint8_t origin = 0; ///< A `control_origin`.
    std::uint32_t id = 0;
    std::string_view name; ///< Visible ASCII without blanks.
    ControlKind kind = ControlKind::none;
    double real = 0;
    bool flag = false;
    std::int64_t integer = 0;
    std::array<std::int64_t, kMaxControlListValues> list{};
    std::size_t listCount = 0;
    ByteView data; ///< The value of kinds `text` and `bytes`.
};

/// The size of the message's frame; 0 when the message is invalid.
std::size_t zv_ctl_frame_bytes(const zv_ctl_msg& message) noexcept;
std::size_t zv_enc_ctl(ByteSpan out, std::uint32_t seq, const zv_ctl_msg& message) noexcept;
int zv_dec_ctl(const zv_frame& frame, zv_ctl_msg& message) noexcept;

} // namespace zv
