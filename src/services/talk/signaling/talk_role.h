#pragma once

namespace zv {

/// The side of a talk session.
enum class ZVTalkRole { producer = 0, artist = 1 };

[[nodiscard]] constexpr ZVTalkRole otherSide(ZVTalkRole role) {
    return role == ZVTalkRole::producer ? ZVTalkRole::artist : ZVTalkRole::producer;
}

} // namespace zv
