#pragma once

#include "ui/kit/design/font.h"
#include "ui/kit/design/palette.h"

/// The statistics view's own colours and font.
namespace zv::D1 {

inline constexpr ZVRGB green{0x6FD064};
inline constexpr ZVRGB amber{0xE8B86A};
inline constexpr ZVRGB blue{0x7CA0D6};
inline constexpr ZVRGB red = ZVPalette::red;
inline constexpr ZVRGB text{0xEDE6DC};
inline constexpr ZVRGB key{0xA39A90};
inline constexpr ZVRGB head{0x8E857B};
inline constexpr ZVRGB lock{0x7CC46A};
inline constexpr ZVRGB good{0x8FCB84};
inline constexpr ZVRGB line = ZVColor::white.opacity(0.06);
inline constexpr ZVRGB chip = ZVColor::white.opacity(0.06);
inline constexpr ZVRGB well = ZVColor::white.opacity(0.07); ///< Of the buttons and the buffer bar.
inline constexpr Font mono = Font{11.5}.monospaced();

} // namespace zv::D1
