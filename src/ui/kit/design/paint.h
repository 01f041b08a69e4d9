#pragma once

// The few strokes that all views are painted with. Angles are in degrees and run clockwise from the +x axis.

#include "ui/kit/design/font.h"
#include "ui/kit/design/tokens.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>

#include <functional>
#include <optional>

namespace zv {

/// A radius that makes any rectangle a capsule, and any square a circle.
inline constexpr double kCapsule = 1e6;

/// A rounded rectangle, capsule or circle.
struct Shape {
    QRectF rect;
    double radius = 0;

    [[nodiscard]] static Shape circle(QPointF center, double diameter);
    /// Smaller by `distance` on every side, the corners following; a negative distance grows it.
    [[nodiscard]] Shape inset(double distance) const;
    [[nodiscard]] double cornerRadius() const;
    [[nodiscard]] QPainterPath path() const;
    [[nodiscard]] bool contains(QPointF point) const { return path().contains(point); }
};

/// A filled shape with a border inside its edge and a shadow: the background of nearly everything.
struct Plate {
    double radius = 0;
    ZVRGB fill = ZVColor::clear;
    ZVRGB border = ZVColor::clear;
    double borderWidth = 1;
    ZVShadow shadow = {};

    bool operator==(const Plate&) const = default;
};

[[nodiscard]] QRectF centeredRect(QPointF center, QSizeF size);
/// The arc from `fromDegrees` to `toDegrees`.
[[nodiscard]] QPainterPath arcPath(QPointF center, double radius, double fromDegrees, double toDegrees);
[[nodiscard]] QPainterPath polyline(std::initializer_list<QPointF> points);
/// Maps a drawing made in `box` into `target`: whole, undistorted and centred.
[[nodiscard]] QTransform fitTransform(QSizeF box, const QRectF& target);
/// Device pixels per point under the painter's present transform.
[[nodiscard]] double deviceScale(const QPainter& painter);

void fillShape(QPainter& painter, const Shape& shape, const QColor& color);
/// A line just inside the shape's edge.
void strokeBorder(QPainter& painter, const Shape& shape, const QColor& color, double width = 1);
/// A line centred on `path`, with round joins.
void strokeLine(QPainter& painter, const QPainterPath& path, const QColor& color, double width,
                Qt::PenCapStyle cap = Qt::RoundCap);
/// With `shadowIn`, the shadow is painted only in those points, rectangle by rectangle, where what lies over the
/// plate covers the rest of it wholly.
void paintPlate(QPainter& painter, const QRectF& rect, const Plate& plate,
                const std::optional<QRegion>& shadowIn = std::nullopt);

/// `shape` in `color`, blurred with a standard deviation of `blur` points; with `within`, only in those points.
void paintGlow(QPainter& painter, const Shape& shape, const ZVRGB& color, double blur,
               const std::optional<QRegion>& within = std::nullopt);
void paintShadow(QPainter& painter, const Shape& shape, const ZVShadow& shadow,
                 const std::optional<QRegion>& within = std::nullopt);
/// How far beyond its shape a glow or a shadow can be seen.
[[nodiscard]] int glowReach(double blur);
[[nodiscard]] int shadowReach(const ZVShadow& shadow);

/// Runs `draw` on a layer over `bounds` and lays that over the picture, so overlapping strokes fade as one.
void paintWithOpacity(QPainter& painter, const QRect& bounds, double opacity,
                      const std::function<void(QPainter&)>& draw);

/// One line of plain text, centred vertically in `rect`. A text that is too wide first shrinks, down to
/// `minimumScale` of its size, and is then cut with an ellipsis.
void paintText(QPainter& painter, const QRectF& rect, const QString& text, const Font& font, const QColor& color,
               Qt::Alignment alignment = Qt::AlignHCenter, double minimumScale = 1,
               Qt::TextElideMode elide = Qt::ElideRight);

} // namespace zv
