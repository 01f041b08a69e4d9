#pragma once

#include "ui/kit/design/palette.h"

#include <array>

namespace zv {

/// The colours of cards, controls and hints. `cardLine` is in the design palette, for the chrome shares it.
namespace ZVSettingsColor {

inline constexpr ZVRGB card{0x241C18};
inline constexpr ZVRGB control{0x29211D};
inline constexpr ZVRGB controlLine{0x3A302A};
inline constexpr ZVRGB field{0x1C1613};
inline constexpr ZVRGB hint{0x8E857B};
inline constexpr ZVRGB statusText{0xC8B8A8};
inline constexpr ZVRGB switchOff{0x382E28};
inline constexpr ZVRGB keyText{0xE7C3A4};
inline constexpr ZVRGB none{0x7E756C};
inline constexpr ZVRGB levelOff{0x2E2622};

inline constexpr auto all = std::to_array<ZVNamedColor>({
    {"card", card},
    {"cardLine", cardLine},
    {"control", control},
    {"controlLine", controlLine},
    {"field", field},
    {"hint", hint},
    {"statusText", statusText},
    {"switchOff", switchOff},
    {"keyText", keyText},
    {"none", none},
    {"levelOff", levelOff},
});

} // namespace ZVSettingsColor

/// The colours of the tab bar and of the area under it.
namespace ZVTabsColor {

inline constexpr ZVRGB bar{0x181310};
inline constexpr ZVRGB line{0x2E2621};
inline constexpr ZVRGB selected{0x3A2A20};
inline constexpr ZVRGB iconOn{0xE7A67C};
inline constexpr ZVRGB off{0xA39A90};
inline constexpr ZVRGB content{0x1C1613};

} // namespace ZVTabsColor

} // namespace zv
