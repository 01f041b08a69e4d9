#include "ui/kit/video/stretch.h"

#include "ui/kit/video/column_mix.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <array>
#include <cstring>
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

} // namespace

/// What a stretch works out for one geometry, and the rows that it keeps.
struct Stretch::Plan {
    struct Row {
        int y = -1;
        std::vector<QRgb> pixels;
    };

    Plan(QSize sourceSize, const QRectF& area, QSize targetSize, bool mirrored)
        : sourceSize(sourceSize),
          area(area),
          targetSize(targetSize),
          mirrored(mirrored),
          rows(tapsFor(area.top(), area.height(), sourceSize.height(), targetSize.height())),
          columnTaps(columnsFor(sourceSize, area, targetSize, mirrored)),
          columns(columnTaps, sourceSize.width()) {}

    /// The area to the bit: Qt's comparison of rectangles lets a trillionth go, which can move a tap.
    [[nodiscard]] bool fits(QSize otherSource, const QRectF& otherArea, QSize otherTarget, bool otherMirrored) const {
        const bool sameArea = otherArea.left() == area.left() && otherArea.top() == area.top() &&
                              otherArea.width() == area.width() && otherArea.height() == area.height();
        return otherSource == sourceSize && sameArea && otherTarget == targetSize && otherMirrored == mirrored;
    }

    /// The source's row `y` at the target's width, of which the columns `mixed` are written. The last two are
    /// kept, which is all that a target row needs.
    const std::uint8_t* row(const SourceRows& source, int y) {
        if (columns.oneToOne()) return reinterpret_cast<const std::uint8_t*>(source(y) + columns.firstColumn());
        Row& row = kept[y % 2];
        if (std::exchange(row.y, y) != y) {
            row.pixels.resize(columns.width());
            columns.mix(source(y), row.pixels.data(), mixed.first, mixed.second);
        }
        return reinterpret_cast<const std::uint8_t*>(row.pixels.data());
    }

    /// Of the source, what the target's columns from `from` up to `to` read.
    [[nodiscard]] std::pair<int, int> read(int from, int to) const {
        if (columns.oneToOne()) return {columns.firstColumn() + from, columns.firstColumn() + to - 1};
        return columns.read(from, to);
    }

    /// Of the source's samples, made when they are first asked for and kept for the same frame's place.
    const PlaneColumnMix& planeColumns(int offset, int frameWidth) {
        if (!planes || planes->offset() != offset || planesFrameWidth != frameWidth) {
            planes = std::make_unique<PlaneColumnMix>(columnTaps, offset, frameWidth);
            planesFrameWidth = frameWidth;
        }
        return *planes;
    }

    static std::vector<Tap> columnsFor(QSize sourceSize, const QRectF& area, QSize targetSize, bool mirrored) {
        std::vector<Tap> columns = tapsFor(area.left(), area.width(), sourceSize.width(), targetSize.width());
        if (mirrored) std::ranges::reverse(columns);
        return columns;
    }

    QSize sourceSize;
    QRectF area;
    QSize targetSize;
    bool mirrored;
    std::vector<Tap> rows;
    std::vector<Tap> columnTaps;
    ColumnMix columns;
    std::unique_ptr<PlaneColumnMix> planes;
    int planesFrameWidth = 0;
    std::array<Row, 2> kept;
    std::pair<std::size_t, std::size_t> mixed; ///< The target's columns that a drawing writes, from and up to.
};

Stretch::Stretch() = default;
Stretch::~Stretch() = default;
Stretch::Stretch(Stretch&&) noexcept = default;
Stretch& Stretch::operator=(Stretch&&) noexcept = default;

void Stretch::operator()(QSize sourceSize, const SourceRows& source, const QRectF& area, QImage target, bool mirrored) {
    (*this)(sourceSize, source, area, target.size(), target.rect(), target.bits(), target.bytesPerLine(), mirrored);
}

Stretch::Plan& Stretch::planFor(QSize sourceSize, const QRectF& area, QSize targetSize, bool mirrored) {
    if (!plan_ || !plan_->fits(sourceSize, area, targetSize, mirrored)) {
        plan_ = std::make_unique<Plan>(sourceSize, area, targetSize, mirrored);
    }
    return *plan_;
}

std::pair<int, int> Stretch::columnsRead(QSize sourceSize, const QRectF& area, QSize targetSize, const QRect& within,
                                         bool mirrored) {
    const QRect part = within & QRect(QPoint(), targetSize);
    if (part.isEmpty()) return {0, -1};
    return planFor(sourceSize, area, targetSize, mirrored).read(part.left(), part.right() + 1);
}

void Stretch::operator()(QSize sourceSize, const SourceRows& source, const QRectF& area, QSize targetSize,
                         const QRect& within, std::uint8_t* out, qsizetype stride, bool mirrored) {
    // A target of no width has no columns to plan.
    const QRect part = within & QRect(QPoint(), targetSize);
    if (part.isEmpty()) return;
    Plan& plan = planFor(sourceSize, area, targetSize, mirrored);
    // The rows kept are of the frame before, or of other columns.
    for (Plan::Row& row : plan.kept) row.y = -1;
    // Only the columns of the part are mixed: each pixel mixes its own neighbours alone.
    plan.mixed = {part.left(), part.right() + 1};
    out += (part.top() - within.top()) * stride + static_cast<qsizetype>(part.left() - within.left()) * sizeof(QRgb);
    // Each pixel mixes the same neighbours by the same weights wherever the part begins and ends.
    const std::size_t left = static_cast<std::size_t>(part.left()) * sizeof(QRgb);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const Tap& tap = plan.rows[y];
        // The upper row first: the source is read downwards.
        const std::uint8_t* upper = plan.row(source, tap.first);
        const std::uint8_t* lower = plan.row(source, tap.second);
        libyuv::ARGBInterpolate(upper + left, 0, lower + left, 0, out, 0, part.width(), 1, tap.weight);
        out += stride;
    }
}

void Stretch::mixColumns(QSize sourceSize, const MixedRows& rows, const QRectF& area, QSize targetSize,
                         const QRect& within, std::uint8_t* out, qsizetype stride, bool mirrored) {
    const QRect part = within & QRect(QPoint(), targetSize);
    if (part.isEmpty()) return;
    Plan& plan = planFor(sourceSize, area, targetSize, mirrored);
    for (Plan::Row& row : plan.kept) row.y = -1;
    out += (part.top() - within.top()) * stride + static_cast<qsizetype>(part.left() - within.left()) * sizeof(QRgb);
    const auto from = static_cast<std::size_t>(part.left());
    const auto to = static_cast<std::size_t>(part.right()) + 1;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const QRgb* source = rows(plan.rows[y]);
        if (plan.columns.oneToOne()) {
            std::memcpy(out, source + plan.columns.firstColumn() + from, (to - from) * sizeof(QRgb));
        } else {
            plan.columns.mixInto(source, reinterpret_cast<QRgb*>(out), from, to);
        }
        out += stride;
    }
}

void Stretch::stretchPlanes(QSize sourceSize, const StretchedRows& rows, int offset, int frameWidth, const QRectF& area,
                            QSize targetSize, const QRect& within, std::uint8_t* out, qsizetype stride, bool mirrored) {
    const QRect part = within & QRect(QPoint(), targetSize);
    if (part.isEmpty()) return;
    Plan& plan = planFor(sourceSize, area, targetSize, mirrored);
    const PlaneColumnMix& columns = plan.planeColumns(offset, frameWidth);
    out += (part.top() - within.top()) * stride + static_cast<qsizetype>(part.left() - within.left()) * sizeof(QRgb);
    const auto from = static_cast<std::size_t>(part.left());
    const auto to = static_cast<std::size_t>(part.right()) + 1;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        rows(plan.rows[y], columns, from, to, reinterpret_cast<QRgb*>(out));
        out += stride;
    }
}

void stretchImage(QSize sourceSize, const SourceRows& source, const QRectF& area, QImage target, bool mirrored) {
    Stretch()(sourceSize, source, area, std::move(target), mirrored);
}

void stretchImage(const QImage& source, const QRectF& area, QImage target, bool mirrored) {
    const SourceRows rows = [&source](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y)); };
    stretchImage(source.size(), rows, area, std::move(target), mirrored);
}

} // namespace zv
