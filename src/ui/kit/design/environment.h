#pragma once

#include "ui/kit/design/zv_rgb.h"

#include <QEvent>
#include <QLocale>
#include <QSize>
#include <QString>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

class QWidget;

namespace zv {

/// How the controls of a subtree draw their keyboard focus.
struct ZVFocusRing {
    ZVRGB color;
    double width;
    double inset; ///< From the control's outline; a negative inset lies outside it.
    bool visible;

    bool operator==(const ZVFocusRing&) const = default;
};

/// Learns the travel and the scale labels of the vertical faders in a subtree, at each of their layouts.
struct ZVFaderScaleProbe {
    std::function<void(double travel, const std::vector<double>& labels)> report;
};

/// How many rows a host gives to participants' names.
enum class ZVScribbleStyle { oneLine, twoWhenWhole, twoLines };

/// How tightly the main header packs its row.
struct ZVHeaderDensity {
    int gap;
    QSize cell; ///< One transport cell.
    int trailing;

    constexpr bool operator==(const ZVHeaderDensity&) const = default;

    static const ZVHeaderDensity steps[5]; ///< Roomiest first.
    static const ZVHeaderDensity roomy;
    static const ZVHeaderDensity tightest;
};

inline constexpr ZVHeaderDensity ZVHeaderDensity::steps[5] = {
    {12, {46, 38}, 18}, {10, {44, 38}, 16}, {8, {42, 38}, 14}, {6, {40, 36}, 12}, {4, {36, 36}, 12}};
inline constexpr ZVHeaderDensity ZVHeaderDensity::roomy = steps[0];
inline constexpr ZVHeaderDensity ZVHeaderDensity::tightest = steps[4];

enum class ZVSettingsScrollEdge { top, bottom };

enum class ColorScheme { dark, light };

/// The values that a widget inherits from its ancestors, through pop-overs and dialogs too.
struct Environment {
    QLocale locale;
    ColorScheme colorScheme = ColorScheme::dark;
    bool zvStaticRendering = false; ///< The views are drawn once, for a picture.
    bool zvReduceMotion = false;    ///< The desktop asks for no movement that is only decoration.

    std::optional<ZVFocusRing> zvFocusRing;
    int zvMinHit = 0; ///< The least height of a control's click area.

    bool zvShowNumbers = true;
    bool zvPreviewDragging = false; ///< The mixer controls look as they do during a drag.
    bool zvShortStrip = false;
    std::optional<ZVFaderScaleProbe> zvFaderScaleProbe;
    ZVScribbleStyle zvScribbleStyle = ZVScribbleStyle::oneLine;

    std::optional<ZVHeaderDensity> zvHeaderDensity; ///< Forces one density at every width.
    std::function<void()> zvHeaderAction;
    bool zvQuickHelpOn = false;
    std::function<void(const QString& title, const QString& text)> zvQuickHelpProbe;
    double zvVideoCornerRadius = 0;

    std::function<void(double height)> zvSettingsFit = [](double) {};
    std::optional<ZVSettingsScrollEdge> zvSettingsScrolledTo;
    int zvSettingsLabelWidth = 132;
};

/// The values in force at `widget`: for each, what the nearest ancestor set.
[[nodiscard]] Environment environmentOf(const QWidget* widget);

/// Sent to every widget of a subtree when a value was set on it or it moved to another parent.
[[nodiscard]] QEvent::Type environmentChangeEvent();

namespace detail {
using EnvironmentEdit = std::function<void(Environment&)>;
/// Replaces what `widget` had set for the field at `offset`, and tells its subtree if `changed`.
void editEnvironment(QWidget* widget, std::ptrdiff_t offset, EnvironmentEdit edit, bool changed);

template <typename T>
inline constexpr bool kComparableField = std::equality_comparable<T>;
} // namespace detail

/// Sets one value for `widget` and everything in it: `setEnvironment(panel, &Environment::zvMinHit, 44)`.
template <typename T>
void setEnvironment(QWidget* widget, T Environment::* field, std::type_identity_t<T> value) {
    const Environment before = environmentOf(widget);
    bool changed = true;
    if constexpr (detail::kComparableField<T>) changed = before.*field != value;
    const auto offset = reinterpret_cast<const char*>(&(before.*field)) - reinterpret_cast<const char*>(&before);
    detail::editEnvironment(widget, offset, [field, value](Environment& values) { values.*field = value; }, changed);
}

} // namespace zv
