#include "ui/kit/meters/bitmap.h"

#include "ui/kit/meters/platform.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zv {
namespace {

constexpr int kBytesPerPixel = 4;

int distance(const std::array<int, 3>& one, const std::array<int, 3>& other) {
    return std::max({std::abs(one[0] - other[0]), std::abs(one[1] - other[1]), std::abs(one[2] - other[2])});
}

} // namespace

std::optional<ZVBitmap> ZVBitmap::from(const QImage& image) {
    QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull()) return std::nullopt;
    return ZVBitmap(std::move(converted));
}

std::array<int, 3> ZVBitmap::rgb(int x, int y) const {
    const uchar* row = image_.constScanLine(std::clamp(y, 0, height() - 1));
    const uchar* pixel = row + std::clamp(x, 0, width() - 1) * kBytesPerPixel;
    return {pixel[0], pixel[1], pixel[2]};
}

bool ZVBitmap::matches(int x, int y, const ZVRGB& color, int tolerance) const {
    const auto [red, green, blue] = color.bytes();
    return distance(rgb(x, y), {red, green, blue}) <= tolerance;
}

QString ZVBitmap::hex(int x, int y) const {
    const auto [red, green, blue] = rgb(x, y);
    return QString::asprintf("#%02X%02X%02X", red, green, blue);
}

int ZVBitmap::maxDifference(const ZVBitmap& other) const {
    if (image_.size() != other.image_.size()) return std::numeric_limits<int>::max();
    int largest = 0;
    for (int y = 0; y < height(); ++y) {
        for (int x = 0; x < width(); ++x) largest = std::max(largest, distance(rgb(x, y), other.rgb(x, y)));
    }
    return largest;
}

std::optional<QRect> ZVBitmap::diffBox(const ZVBitmap& other, int tolerance) const {
    if (image_.size() != other.image_.size()) return image_.rect();
    QRect box;
    for (int y = 0; y < height(); ++y) {
        for (int x = 0; x < width(); ++x) {
            if (distance(rgb(x, y), other.rgb(x, y)) > tolerance) box |= QRect(x, y, 1, 1);
        }
    }
    return box.isNull() ? std::nullopt : std::optional(box);
}

std::optional<QByteArray> ZVBitmap::png() const {
    return ZVPlatform::pngData(image_);
}

} // namespace zv
