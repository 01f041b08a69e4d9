#pragma once

#include "ui/kit/design/zv_rgb.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <array>
#include <optional>

namespace zv {

/// The pixels of a rendering, for questions about them. Coordinates are pixels, and one outside
/// the bitmap reads the nearest edge. Comparisons ignore alpha.
class ZVBitmap {
public:
    /// Nothing for an image without pixels.
    static std::optional<ZVBitmap> from(const QImage& image);

    [[nodiscard]] int width() const { return image_.width(); }
    [[nodiscard]] int height() const { return image_.height(); }

    /// Red, green, blue and alpha bytes, premultiplied, in rows from the top.
    [[nodiscard]] const QImage& image() const { return image_; }

    [[nodiscard]] std::array<int, 3> rgb(int x, int y) const;
    [[nodiscard]] bool matches(int x, int y, const ZVRGB& color, int tolerance = 0) const;

    /// Such as "#FF0080".
    [[nodiscard]] QString hex(int x, int y) const;

    /// The largest difference in any channel; the largest int when the sizes differ.
    [[nodiscard]] int maxDifference(const ZVBitmap& other) const;

    /// The box around the pixels that differ by more than `tolerance`; everything when the sizes differ.
    [[nodiscard]] std::optional<QRect> diffBox(const ZVBitmap& other, int tolerance = 0) const;

    [[nodiscard]] std::optional<QByteArray> png() const;

private:
    explicit ZVBitmap(QImage image) : image_(std::move(image)) {}

    QImage image_;
};

} // namespace zv
