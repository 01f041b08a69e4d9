#pragma once

#include "ui/kit/design/font.h"
#include "ui/kit/design/palette.h"
#include "ui/kit/design/tokens.h"

#include <QSize>

#include <array>

/// The design tokens of the performer's screens. Lengths are in points.
namespace zv::Theme {

/// The design system's palette under the screens' own role names.
inline namespace Hex {
inline constexpr ZVRGB bg = ZVPalette::bg;
inline constexpr ZVRGB surface = ZVPalette::surface;
inline constexpr ZVRGB surfaceHigh = ZVPalette::field;
inline constexpr ZVRGB stage = ZVPalette::stageMid;
inline constexpr ZVRGB paper{0x2A231E};
inline constexpr ZVRGB text = ZVPalette::text;
inline constexpr ZVRGB textDim = ZVPalette::textDim;
inline constexpr ZVRGB accent = ZVPalette::copper;
inline constexpr ZVRGB accentFill = ZVPalette::selection;
inline constexpr ZVRGB onAccent = ZVPalette::onCopper;
inline constexpr ZVRGB ok = ZVPalette::ok;
inline constexpr ZVRGB amber = ZVPalette::amber;
inline constexpr ZVRGB red = ZVPalette::red;
inline constexpr ZVRGB scrimBase = ZVPalette::scrimBase;
} // namespace Hex

inline constexpr auto palette = std::to_array<ZVNamedColor>({
    {"bg", bg},
    {"surface", surface},
    {"surfaceHigh", surfaceHigh},
    {"stage", stage},
    {"paper", paper},
    {"text", text},
    {"textDim", textDim},
    {"accent", accent},
    {"accentFill", accentFill},
    {"onAccent", onAccent},
    {"ok", ok},
    {"amber", amber},
    {"red", red},
    {"scrimBase", scrimBase},
});

inline constexpr ZVRGB scrim = scrimBase.opacity(0.62);
inline constexpr ZVRGB stroke = ZVColor::stroke;
inline constexpr ZVRGB track = ZVColor::track;
inline constexpr ZVRGB shadow = ZVShadow::card.color;

// Spacing and shape
inline constexpr int gap = 12;
inline constexpr int pad = 16;
inline constexpr int padLarge = 24;
inline constexpr int radius = 22;
inline constexpr int radiusSmall = 14;
inline constexpr int cardInset = 8;
inline constexpr int strokeWidth = 1;
inline constexpr int dot = 8;
inline constexpr int segmentInset = 3;

// Hit targets and buttons
inline constexpr int minHit = 44;
inline constexpr int micButton = 76;
inline constexpr double micRing = 2.5;
inline constexpr int micRingGap = 5;
inline constexpr int closeButton = 32;

// Sliders
inline constexpr int sliderTrack = 3;
inline constexpr int sliderKnob = 16;
inline constexpr int sliderWidth = 190;
inline constexpr int sliderWidthPro = 220;
inline constexpr int clickSliderWidth = 110;
inline constexpr double zoneToSlider = 30.0 / 19;

// Focus ring
inline constexpr int focusRing = 2;
inline constexpr int focusRingInset = -3;

// Window
inline constexpr QSize minWindow{1024, 640};
inline constexpr QSize preferredWindow{1280, 800};
inline constexpr int windowPad = 16;
inline constexpr int windowMargin = 24;
inline constexpr int auxWindowGap = 12;

// Header and bottom bar
inline constexpr int headerHeight = 56;
inline constexpr int bottomHeight = 120;
inline constexpr int bottomHeightPro = 104;
inline constexpr int bottomGap = 12;
inline constexpr std::array bottomSliderWidths{190, 150, 124, 100};

// Side panel
inline constexpr int panelWidth = 340;
inline constexpr int panelPad = 20;
inline constexpr int panelGap = 16;
inline constexpr int panelPadCompact = 14;
inline constexpr int panelGapCompact = 9;
inline constexpr int panelMetersMin = 96;
inline constexpr int panelMetersMax = 210;
inline constexpr int panelRoomyHeight = 560;
inline constexpr int panelTallHeight = 700;
inline constexpr int panelChannel = 64;
inline constexpr int panelChannelGap = 4;
inline constexpr int panelLabelWidth = 128;

// Stage
inline constexpr QSize selfTile{156, 98};
inline constexpr int sideColumnWidth = 260;
inline constexpr int recBorder = 2;
inline constexpr double recGlow = ZVShadow::recGlow.radius / 2;
inline constexpr int labelOverlap = -12;
inline constexpr int channelGap = 8;

// Shadow
inline constexpr int shadowRadius = 18;
inline constexpr double shadowY = ZVShadow::card.y;

// Text
inline constexpr int lyricsLineSpacing = 14;
inline constexpr double brandTracking = 4.5;

inline constexpr Font fontBrand{16, QFont::Medium};
inline constexpr Font fontBrandMark{20, QFont::DemiBold};
inline constexpr Font fontHeader{14, QFont::Medium};
inline constexpr Font fontBody{14};
inline constexpr Font fontSmall{12};
inline constexpr Font fontLabel{13, QFont::Medium};
inline constexpr Font fontMicIcon{26, QFont::Medium};
inline constexpr Font fontBanner{15, QFont::DemiBold};
inline constexpr Font fontTitle{26, QFont::DemiBold};
inline constexpr Font fontSubtitle{16};
inline constexpr Font fontLyricsTitle{15, QFont::DemiBold};
inline constexpr Font fontLyrics{22};

/// Symbol names, by what they stand for.
namespace Icon {
inline constexpr const char* mic = "mic.fill";
inline constexpr const char* micOff = "mic.slash.fill";
inline constexpr const char* level = "waveform";
inline constexpr const char* talking = "person.wave.2.fill";
inline constexpr const char* saved = "checkmark.circle.fill";
inline constexpr const char* rec = "record.circle";
inline constexpr const char* weak = "wifi.exclamationmark";
inline constexpr const char* lyrics = "text.alignleft";
inline constexpr const char* sound = "slider.horizontal.3";
inline constexpr const char* leave = "rectangle.portrait.and.arrow.right";
inline constexpr const char* headphones = "headphones";
inline constexpr const char* project = "rectangle.on.rectangle";
inline constexpr const char* video = "video.fill";
inline constexpr const char* brand = "waveform";
inline constexpr const char* person = "person.fill";
inline constexpr const char* talk = "waveform";
} // namespace Icon

} // namespace zv::Theme
