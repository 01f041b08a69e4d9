#include "ui/kit/video/stretch.h"

#include "ui/kit/video/column_mix.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zv {
namespace {

constexpr int kWholeWeight = 256;

std::vector<Tap> tapsFor(double start, double length, int sourceSize, int targetSize) {
    std::vector<Tap> taps;
    taps.reserve(targetSize);
    for (int index = 0; index < targetSize; ++index) {
        const double position = std::clamp(start + (index + 0.5) * length / targetSize - 0.5, 0.0, sourceSize - 1.0);
        const auto [first, weight] = std::div(qRound(position * kWholeWeight), kWholeWeight);
        taps.push_back({first, std::min(first + 1, sourceSize - 1), static_cast<std::uint16_t>(weight)});
    }
    return taps;
}

/// The source's rows at the target's width. It keeps the last two, which is all that a target row needs.
class StretchedRows {
public:
    StretchedRows(const SourceRows& source, const std::vector<Tap>& columns, int sourceWidth)
        : source_(source), columns_(columns, sourceWidth) {}

    const std::uint8_t* row(int y) {
        if (columns_.oneToOne()) return reinterpret_cast<const std::uint8_t*>(source_(y) + columns_.firstColumn());
        Row& kept = kept_[y % 2];
        if (std::exchange(kept.y, y) != y) {
            kept.pixels.resize(columns_.width());
            columns_.mix(source_(y), kept.pixels.data());
        }
        return reinterpret_cast<const std::uint8_t*>(kept.pixels.data());
    }

private:
    struct Row {
        int y = -1;
        std::vector<QRgb> pixels;
    };

    const SourceRows& source_;
    ColumnMix columns_;
    std::array<Row, 2> kept_;
};

} // namespace

void stretchImage(QSize sourceSize, const SourceRows& source, const QRectF& area, QImage target, bool mirrored) {
    std::vector<Tap> columns = tapsFor(area.left(), area.width(), sourceSize.width(), target.width());
    if (mirrored) std::ranges::reverse(columns);
    StretchedRows rows(source, columns, sourceSize.width());
    int y = 0;
    for (const Tap& tap : tapsFor(area.top(), area.height(), sourceSize.height(), target.height())) {
        // The upper row first: the source is read downwards.
        const std::uint8_t* upper = rows.row(tap.first);
        const std::uint8_t* lower = rows.row(tap.second);
        libyuv::ARGBInterpolate(upper, 0, lower, 0, target.scanLine(y++), 0, target.width(), 1, tap.weight);
    }
}

void stretchImage(const QImage& source, const QRectF& area, QImage target, bool mirrored) {
    const SourceRows rows = [&source](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y)); };
    stretchImage(source.size(), rows, area, std::move(target), mirrored);
}

} // namespace zv
