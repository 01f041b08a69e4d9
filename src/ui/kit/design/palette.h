#pragma once

#include "ui/kit/design/zv_rgb.h"

#include <array>

/// The brand palette: warm, dark, with a copper accent. The mixer controls and the chrome draw with it.
namespace zv::ZVVantrell {
inline constexpr ZVRGB bg{0x1C1613};
inline constexpr ZVRGB card{0x29211D};
inline constexpr ZVRGB field{0x382E28};
inline constexpr ZVRGB line{0x2E2621};
inline constexpr ZVRGB lineStrong{0x3A302A};
inline constexpr ZVRGB text{0xEDE6DC};
inline constexpr ZVRGB textDim{0xA39A90};
inline constexpr ZVRGB quiet{0x7E756C};
inline constexpr ZVRGB copper{0xC8845A};
inline constexpr ZVRGB selection{0x8E5A3C};
inline constexpr ZVRGB onSelection{0xFFF3E8};
inline constexpr ZVRGB ok{0x7CC46A};
inline constexpr ZVRGB amber{0xF4CC57};
inline constexpr ZVRGB meterGreen{0x5FB85A};
inline constexpr ZVRGB meterOff{0x2E2622};
inline constexpr ZVRGB knobCap{0x241C18};
inline constexpr ZVRGB knobTick{0xE7C3A4};
inline constexpr ZVRGB faderTrack{0xCDBBAA};
inline constexpr ZVRGB hTrack{0x4A3F38};
inline constexpr ZVRGB scaleTick{0x5A4E46};
inline constexpr ZVRGB scaleText{0x9C9288};
inline constexpr ZVRGB strip{0x1F1815};
inline constexpr ZVRGB well{0x120E0C};
inline constexpr ZVRGB panel{0x241C18};
inline constexpr ZVRGB onCopper{0x1C1613};

inline constexpr std::array<ZVNamedColor, 25> all{{{"bg", bg},
                                                   {"card", card},
                                                   {"field", field},
                                                   {"line", line},
                                                   {"lineStrong", lineStrong},
                                                   {"text", text},
                                                   {"textDim", textDim},
                                                   {"quiet", quiet},
                                                   {"copper", copper},
                                                   {"selection", selection},
                                                   {"onSelection", onSelection},
                                                   {"ok", ok},
                                                   {"amber", amber},
                                                   {"meterGreen", meterGreen},
                                                   {"meterOff", meterOff},
                                                   {"knobCap", knobCap},
                                                   {"knobTick", knobTick},
                                                   {"faderTrack", faderTrack},
                                                   {"hTrack", hTrack},
                                                   {"scaleTick", scaleTick},
                                                   {"scaleText", scaleText},
                                                   {"strip", strip},
                                                   {"well", well},
                                                   {"panel", panel},
                                                   {"onCopper", onCopper}}};

/// The red zone of the settings level bars; not listed in `all`.
inline constexpr ZVRGB meterRed{0xE5484D};
} // namespace zv::ZVVantrell

/// The opaque colours behind the design tokens.
namespace zv::ZVPalette {
inline constexpr ZVRGB bg{0x1C1613};
inline constexpr ZVRGB surface{0x29211D};
inline constexpr ZVRGB field{0x382E28};
inline constexpr ZVRGB text{0xEDE6DC};
inline constexpr ZVRGB textDim{0xA39A90};
inline constexpr ZVRGB copper{0xC8845A};
inline constexpr ZVRGB selection{0x8E5A3C};
inline constexpr ZVRGB ok{0x7CC46A};
inline constexpr ZVRGB amber{0xF4CC57};
inline constexpr ZVRGB red{0xE5484D};
inline constexpr ZVRGB meterLow{0x6E4630};
inline constexpr ZVRGB meterGap{0x231C18};
inline constexpr ZVRGB tick{0x7E756C};
inline constexpr ZVRGB lampOff{0x3A302A};
inline constexpr ZVRGB zoneOff{0x4A3B32};
inline constexpr ZVRGB onCopper{0x1B120D};
inline constexpr ZVRGB faderCap{0xD9D0C4};
inline constexpr ZVRGB take{0x2F2621};
inline constexpr ZVRGB takeRecording{0x3A2C25};
inline constexpr ZVRGB windowDot{0x4A3F38};
inline constexpr ZVRGB barDim{0x5A4A40};
inline constexpr ZVRGB scrimBase{0x120D0A};
inline constexpr ZVRGB stageCenter{0x3A2F28};
inline constexpr ZVRGB stageMid{0x2E2621};
inline constexpr ZVRGB stageEdge{0x241D19};

inline constexpr std::array<ZVNamedColor, 25> all{{{"bg", bg},
                                                   {"surface", surface},
                                                   {"field", field},
                                                   {"text", text},
                                                   {"textDim", textDim},
                                                   {"copper", copper},
                                                   {"selection", selection},
                                                   {"ok", ok},
                                                   {"amber", amber},
                                                   {"red", red},
                                                   {"meterLow", meterLow},
                                                   {"meterGap", meterGap},
                                                   {"tick", tick},
                                                   {"lampOff", lampOff},
                                                   {"zoneOff", zoneOff},
                                                   {"onCopper", onCopper},
                                                   {"faderCap", faderCap},
                                                   {"take", take},
                                                   {"takeRecording", takeRecording},
                                                   {"windowDot", windowDot},
                                                   {"barDim", barDim},
                                                   {"scrimBase", scrimBase},
                                                   {"stageCenter", stageCenter},
                                                   {"stageMid", stageMid},
                                                   {"stageEdge", stageEdge}}};
} // namespace zv::ZVPalette

/// The colour tokens of the basic controls and the screens.
namespace zv::ZVColor {
inline constexpr ZVRGB white{0xFFFFFF};
inline constexpr ZVRGB black{0x000000};
inline constexpr ZVRGB clear{0x000000, 0};

inline constexpr ZVRGB bg = ZVPalette::bg;
inline constexpr ZVRGB surface = ZVPalette::surface;
inline constexpr ZVRGB field = ZVPalette::field;
inline constexpr ZVRGB text = ZVPalette::text;
inline constexpr ZVRGB textDim = ZVPalette::textDim;
inline constexpr ZVRGB copper = ZVPalette::copper;
inline constexpr ZVRGB selection = ZVPalette::selection;
inline constexpr ZVRGB ok = ZVPalette::ok;
inline constexpr ZVRGB amber = ZVPalette::amber;
inline constexpr ZVRGB red = ZVPalette::red;
inline constexpr ZVRGB meterLow = ZVPalette::meterLow;
inline constexpr ZVRGB meterGap = ZVPalette::meterGap;
inline constexpr ZVRGB tick = ZVPalette::tick;
inline constexpr ZVRGB lampOff = ZVPalette::lampOff;
inline constexpr ZVRGB zoneOff = ZVPalette::zoneOff;
inline constexpr ZVRGB onCopper = ZVPalette::onCopper;
inline constexpr ZVRGB faderCap = ZVPalette::faderCap;
inline constexpr ZVRGB stroke = white.opacity(0.08);
inline constexpr ZVRGB strokeTile = white.opacity(0.10);
inline constexpr ZVRGB divider = white.opacity(0.08);
inline constexpr ZVRGB track = white.opacity(0.14);
inline constexpr ZVRGB knobTrack = white.opacity(0.10);
inline constexpr ZVRGB scrim = ZVPalette::scrimBase.opacity(0.62);
} // namespace zv::ZVColor

/// The one settings colour that the chrome shares; the settings kit adds the others.
namespace zv::ZVSettingsColor {
inline constexpr ZVRGB cardLine{0x2E2621};
} // namespace zv::ZVSettingsColor
