#pragma once

// The sign-in kit's own colours and sizes.

#include "ui/kit/design/zv_rgb.h"

#include <QSize>

namespace zv::ZVSignInColor {
inline constexpr ZVRGB errorBG{0x3A1E1E};
inline constexpr ZVRGB errorText{0xFFB4B6};
inline constexpr ZVRGB alert{0xE5484D};
inline constexpr ZVRGB linkHover{0xF2C4A2};
inline constexpr ZVRGB mismatch{0xFF9A9D};
inline constexpr ZVRGB disabledFill{0x4A3A30};
inline constexpr ZVRGB spinnerTrack{0x5A4636};
inline constexpr ZVRGB providerFill{0xFFFFFF};
inline constexpr ZVRGB providerText{0x111111};
inline constexpr ZVRGB titleBar{0x141010};
} // namespace zv::ZVSignInColor

namespace zv {
/// The entries of the sign-in form that can take the keyboard.
enum class ZVSignInField { name, email, password, newPassword, confirmPassword, code };
} // namespace zv

namespace zv::ZVSignInMetrics {
inline constexpr QSize size{376, 600}; ///< Of the form as a dialog.
inline constexpr int card = 320;       ///< The form's width.
inline constexpr int radius = 7;
inline constexpr int field = 34;
inline constexpr int button = 36;
} // namespace zv::ZVSignInMetrics
