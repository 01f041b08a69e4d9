#pragma once

/// The colours of the contacts screen and its avatar gradient. Every contacts view draws with these.

#include "ui/kit/contacts/contacts_models.h"
#include "ui/kit/design/zv_rgb.h"

#include <QLinearGradient>
#include <QRectF>

namespace zv::CX {

inline constexpr ZVRGB text{0xEDE6DC};
inline constexpr ZVRGB dim{0xA39A90};
inline constexpr ZVRGB label{0x8E857B};
inline constexpr ZVRGB hover{0x1E1714};
inline constexpr ZVRGB chip{0x231B17};
inline constexpr ZVRGB field{0x1E1714};
inline constexpr ZVRGB fieldStroke{0x2E2621};
inline constexpr ZVRGB copper{0xC27D56};
inline constexpr ZVRGB onCopper{0x2A1A12};
inline constexpr ZVRGB callOn{0x2F6B34};
inline constexpr ZVRGB callOnHover{0x3A8240};
inline constexpr ZVRGB callOff{0x2A221E};
inline constexpr ZVRGB iconOn{0xE9F7E6};
inline constexpr ZVRGB iconOff{0x6E655C};
inline constexpr ZVRGB menuBG{0x2A211D};
inline constexpr ZVRGB menuStroke{0x3A302A};
inline constexpr ZVRGB menuHover{0x8E5A3C};
inline constexpr ZVRGB danger{0xF08A7A};
inline constexpr ZVRGB cream{0xFFF3E8};
inline constexpr ZVRGB sheetBG{0x211915};
inline constexpr ZVRGB red{0xC8443B};
inline constexpr ZVRGB accept{0x2F8A3A};
inline constexpr ZVRGB closeBG{0x2E2621};
inline constexpr ZVRGB amber{0xE8B86A};
inline constexpr ZVRGB ringBase{0x15100E};
inline constexpr ZVRGB bannerStroke{0x43372F};
inline constexpr ZVRGB scrim{0x0E0B0A, 0.72};
inline constexpr ZVRGB white{0xFFFFFF};

/// The avatar's gradient for palette index `palette` (taken modulo 6), from the top-leading corner of
/// `rect` to its bottom-trailing corner.
[[nodiscard]] QLinearGradient gradient(int palette, const QRectF& rect);
/// The pair of colours behind `gradient`.
[[nodiscard]] std::pair<ZVRGB, ZVRGB> gradientColors(int palette);

} // namespace zv::CX
