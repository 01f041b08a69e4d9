#pragma once

#include "ui/kit/design/pixel_loops.h"

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <vector>

class QPainter;

namespace zv {

/// A drawing kept to be laid over what lies beneath it many times a second, as what lies over video is. Each of its
/// rows is known as spans: clear ones are left out, opaque ones are copied, and the rest are blended, a span of one
/// colour without reading the drawing. Every pixel comes out as Qt's raster engine blends it.
class KeptLayer {
public:
    /// Keeps `image` (32-bit, premultiplied), laid with its top left at `at` in the painter's points.
    void keep(QImage image, QPoint at = {});
    void clear() { *this = {}; }

    [[nodiscard]] bool isNull() const { return image_.isNull(); }
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] QPoint at() const { return at_; }
    /// The points where the drawing is not clear, in blocks.
    [[nodiscard]] const QRegion& covers() const { return covers_; }

    /// Lays the drawing over `region` of what `painter` paints on, in its points.
    void paint(QPainter& painter, const QRegion& region) const;
    /// Whether `paint` would lay a drawing of `ratio` pixels a point by its own loops, each pixel as Qt's raster engine
    /// blends it over what lies beneath, rather than through Qt's drawing of an image at another opacity, clip,
    /// composition or scale.
    [[nodiscard]] static bool laysPixelForPixel(QPainter& painter, double ratio);
    /// The same, one pixel at a time into `target` (32-bit, premultiplied or opaque), whose pixel (0, 0) lies at
    /// `origin` of the drawing's pixels, within `pixels` of the drawing, by the loops of `loops`.
    void paintPixels(QImage& target, QPoint origin, const QRegion& pixels,
                     PixelLoops loops = processorsPixelLoops()) const;

private:
    enum class Kind : std::uint8_t { opaque, blended, even };
    struct Span {
        int begin;
        int end;
        Kind kind;
        QRgb colour; ///< Of every pixel of an even span.
    };

    [[nodiscard]] QRegion coveredBlocks() const;
    /// Through Qt's own painting, rectangle by rectangle within one clip rectangle.
    void paintThroughQt(QPainter& painter, const QRegion& region) const;

    QImage image_;
    QPoint at_;
    QRegion covers_;
    std::vector<Span> spans_;
    std::vector<std::size_t> rows_; ///< Where each row's spans begin in `spans_`, and where the last ends.
};

} // namespace zv
