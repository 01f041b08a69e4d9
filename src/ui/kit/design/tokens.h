#pragma once

#include "ui/kit/design/palette.h"

#include <QSize>

namespace zv {

/// A drop shadow. It is drawn with a blur of half its `radius`, `y` points below its shape.
struct ZVShadow {
    ZVRGB color = ZVColor::clear;
    double radius = 0;
    double y = 0;

    [[nodiscard]] constexpr double blur() const { return radius / 2; }
    constexpr bool operator==(const ZVShadow&) const = default;

    static const ZVShadow card;
    static const ZVShadow strip;
    static const ZVShadow thumb;
    static const ZVShadow recGlow;
};

inline constexpr ZVShadow ZVShadow::card{ZVColor::black.opacity(0.38), 18, 6};
inline constexpr ZVShadow ZVShadow::strip{ZVColor::black.opacity(0.55), 28, 10};
inline constexpr ZVShadow ZVShadow::thumb{ZVColor::black.opacity(0.5), 4, 1};
inline constexpr ZVShadow ZVShadow::recGlow{ZVPalette::red.opacity(0.28), 28, 0};

/// Spacing, in points.
namespace ZVSpace {
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int m = 12;
inline constexpr int l = 16;
inline constexpr int xl = 24;
inline constexpr int cardPad = 18;
inline constexpr int window = 16;
} // namespace ZVSpace

/// Corner radii, in points.
namespace ZVRadius {
inline constexpr int card = 22;
inline constexpr int bridge = 18;
inline constexpr int tile = 14;
inline constexpr int iconSmall = 12;
inline constexpr int strip = 14;
inline constexpr int capsule = 18;
inline constexpr int capsuleLarge = 16;
inline constexpr int segment = 20;
inline constexpr int segmentItem = 16;
inline constexpr int meterH = 3;
inline constexpr int meterV = 2;
inline constexpr int lamp = 2;
inline constexpr int faderCap = 3;
} // namespace ZVRadius

/// Sizes of controls, in points.
namespace ZVSize {
inline constexpr int dot = 8;
inline constexpr int lamp = 10;
inline constexpr int knob = 36;
inline constexpr int knobInner = 26;
inline constexpr int talkButton = 76;
inline constexpr double talkRing = 2.5;
inline constexpr int talkRingGap = 5;
inline constexpr int toolWidth = 64;
inline constexpr int toolIcon = 48;
inline constexpr int iconButton = 44;
inline constexpr int iconButtonSmall = 36;
inline constexpr int capsule = 36;
inline constexpr int capsuleLarge = 48;
inline constexpr QSize switchSize{40, 22};
inline constexpr int switchKnob = 16;
inline constexpr int sliderTrack = 3;
inline constexpr int sliderKnob = 16;
inline constexpr QSize faderCap{21, 12};
inline constexpr int meterH = 12;
inline constexpr int meterHMini = 8;
inline constexpr int meterV = 8;
inline constexpr int meterVPro = 9;
inline constexpr int peakTick = 2;
inline constexpr int avatar = 128;
inline constexpr int avatarRing = 156;
inline constexpr QSize selfTile{156, 98};
inline constexpr int recBorder = 2;
inline constexpr int zoneHeight = 10;
inline constexpr int headerHeight = 56;
inline constexpr int bridgeHeight = 76;
} // namespace ZVSize

} // namespace zv
