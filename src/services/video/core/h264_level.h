#pragma once

/// The level in an H.264 profile-level-id: the last two of its six hexadecimal digits, in tenths.

#include <optional>
#include <string>
#include <string_view>

namespace zv {

/// Level 4.0, the first that carries 1080 lines.
inline constexpr int kH264FullHdLevel = 40;

/// -1 when the text is no profile-level-id.
[[nodiscard]] int zvv_h264_level(std::string_view profileLevelId);
/// The same profile at `level` or above; none when the text or the level is not valid.
[[nodiscard]] std::optional<std::string> zvv_h264_raise(std::string_view profileLevelId, int level);
/// The height of a screen share for a decoder of that level.
[[nodiscard]] int zvv_share_height(int level);

} // namespace zv
