#pragma once

// The kit's own icons, in the brand's line weights.

#include "ui/kit/design/view.h"

#include <array>
#include <string_view>
#include <vector>

namespace zv {

enum class ZVIcon {
    brand,
    mic,
    micOff,
    speaker,
    headphones,
    takes,
    text,
    screen,
    sliders,
    camera,
    cameraOff,
    exit,
    mini,
    expand,
    voice,
    stop,
    close
};

/// An icon's drawing, in a box of its own.
struct ZVIconArt {
    enum class FillRole { ink, copper, dim, knockout };
    struct Fill {
        Shape shape;
        FillRole role;
    };

    QSize viewBox;
    double lineWidth = 1.5;
    QPainterPath strokes = {};
    std::vector<Fill> fills = {};
};

[[nodiscard]] std::vector<ZVIcon> allIcons();
[[nodiscard]] std::string_view rawValue(ZVIcon icon);
[[nodiscard]] std::optional<ZVIcon> iconNamed(std::string_view rawValue);
[[nodiscard]] ZVIconArt artOf(ZVIcon icon);

/// Draws `icon` at its natural size around `center`.
void paintIcon(QPainter& painter, QPointF center, ZVIcon icon, const ZVRGB& ink = ZVColor::text,
               const ZVRGB& knockout = ZVColor::field);
/// Fits `icon` into `rect`.
void paintIcon(QPainter& painter, const QRectF& rect, ZVIcon icon, const ZVRGB& ink, const ZVRGB& knockout);

/// An icon in a layout, at `size` or else at its natural size. Decorative.
class ZVIconView : public Canvas {
public:
    explicit ZVIconView(Live<ZVIcon> icon, std::optional<QSize> size = {}, Live<ZVRGB> ink = ZVColor::text,
                        const ZVRGB& knockout = ZVColor::field, QWidget* parent = nullptr);
};

} // namespace zv
