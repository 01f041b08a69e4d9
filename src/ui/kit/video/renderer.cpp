#include "ui/kit/video/renderer.h"

#include "services/video/core/picture_fit.h"
#include "ui/kit/video/colour_conversion.h"
#include "ui/kit/video/column_mix.h"
#include "ui/kit/video/stretch.h"

#include <QTransform>
#include <QVector3D>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_uv.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace zv {
namespace {

/// A backdrop is blurred at a fraction of its size, and then stretched.
struct BackdropLook {
    int shrink;
    float brightness;
};
constexpr BackdropLook kSoftBackdrop{24, 0.55F};
constexpr BackdropLook kStrongBackdrop{64, 0.45F};
constexpr int kSmallestBackdropSide = 8;
constexpr float kBackdropSaturation = 1.2F;

void resize(QImage& image, QSize size) {
    if (image.size() != size) image = QImage(size, ZVVRenderer::kTargetFormat);
}

/// The nearest whole pixels, at least one, of `within`.
QRect wholePixels(const QRectF& area, const QRect& within) {
    const int left = std::clamp(qRound(area.left()), 0, within.right());
    const int top = std::clamp(qRound(area.top()), 0, within.bottom());
    const int right = std::clamp(qRound(area.right()), left + 1, within.width());
    const int bottom = std::clamp(qRound(area.bottom()), top + 1, within.height());
    return {left, top, right - left, bottom - top};
}

/// Makes all of `image` but `kept` transparent.
void clearAround(QImage& image, const QRect& kept) {
    const auto bytes = [](int pixels) { return static_cast<std::size_t>(pixels) * sizeof(QRgb); };
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.scanLine(y);
        if (y < kept.top() || y > kept.bottom()) {
            std::memset(row, 0, bytes(image.width()));
            continue;
        }
        std::memset(row, 0, bytes(kept.left()));
        std::memset(row + bytes(kept.right() + 1), 0, bytes(image.width() - kept.right() - 1));
    }
}

/// Shares the pixels of `image`, which must outlive it.
QImage part(QImage& image, const QRect& area) {
    return {image.scanLine(area.top()) + area.left() * sizeof(QRgb), area.width(), area.height(), image.bytesPerLine(),
            image.format()};
}

QRectF placeOf(QSize picture, QSize target, const VideoPlacement& placement) {
    const zvv_fitting fit = zvv_fit(placement.fill, picture, target);
    const QPointF shift = zvv_focus_offset(fit.sx, fit.sy, placement.focus);
    return {fit.ox + shift.x() * target.width() / 2, fit.oy - shift.y() * target.height() / 2, fit.w, fit.h};
}

QVector3D blurredAt(const QImage& image, int x, int y) {
    constexpr std::array<float, 5> binomial = {1.F / 16, 4.F / 16, 6.F / 16, 4.F / 16, 1.F / 16};
    constexpr int reach = binomial.size() / 2;
    QVector3D sum;
    for (int dy = -reach; dy <= reach; ++dy) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(std::clamp(y + dy, 0, image.height() - 1)));
        for (int dx = -reach; dx <= reach; ++dx) {
            const QRgb pixel = row[std::clamp(x + dx, 0, image.width() - 1)];
            sum += QVector3D(qRed(pixel), qGreen(pixel), qBlue(pixel)) * (binomial[dy + reach] * binomial[dx + reach]);
        }
    }
    return sum;
}

QRgb graded(QVector3D colour, float brightness) {
    const float luminance = QVector3D::dotProduct(colour, {0.2126F, 0.7152F, 0.0722F});
    const auto level = [&](float channel) {
        return std::clamp(qRound((luminance + (channel - luminance) * kBackdropSaturation) * brightness), 0, 255);
    };
    return qRgb(level(colour.x()), level(colour.y()), level(colour.z()));
}

QImage softened(const QImage& image, float brightness) {
    QImage result(image.size(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) result.setPixel(x, y, graded(blurredAt(image, x, y), brightness));
    }
    return result;
}

} // namespace

/// Where a picture lies in its target, and which part of the frame it shows.
struct ZVVRenderer::Geometry {
    QRect cropped; ///< The frame's pixels shown, before it is turned.
    QSize pictureSize;
    QRect shown; ///< In the target's pixels.
    QRectF area; ///< Of the picture, what the shown pixels show.
    bool covers;
};

ZVVRenderer::Geometry ZVVRenderer::geometryOf(QSize pictureSize, QSize target, const VideoPlacement& placement) {
    const QRectF place = placeOf(pictureSize, target, placement);
    const QRect shown = wholePixels(place, QRect(QPoint(), target));
    const QRectF visible = (place & QRectF(QPoint(), target)).translated(-place.topLeft());
    const double scale = pictureSize.width() / place.width();
    return {.cropped = {},
            .pictureSize = pictureSize,
            .shown = shown,
            .area = QTransform::fromScale(scale, scale).mapRect(visible),
            .covers = shown == QRect(QPoint(), target)};
}

namespace {

QRect croppedOf(const ZVVFrame& frame, const VideoPlacement& placement) {
    const QRectF crop = placement.crop.isEmpty() ? QRectF(0, 0, 1, 1) : placement.crop;
    const QRectF cropPixels = QTransform::fromScale(frame.width, frame.height).mapRect(crop);
    return wholePixels(cropPixels, QRect(0, 0, frame.width, frame.height));
}

/// Whether a picture is shown at half its size or less, both ways: shrunk in its own planes before it is converted,
/// it converts only the pixels shown, and costs less than converting the rows that a stretch reads and stretching
/// them. Larger, the planes' general shrink costs more than that, and the picture is converted and stretched.
bool shrinks(const PixelView& pixels, const QSize& shown, const QRectF& area) {
    return pixels.format != PixelFormat::bgra && shown.width() * 2 <= area.width() &&
           shown.height() * 2 <= area.height();
}

/// Whether an NV12 picture shown with fewer rows than its area has mixes each pair of rows in its planes before it
/// converts them: each row shown then converts one row of the frame, where the stretch of converted rows converted
/// nearly every row of the frame and mixed twice the bytes. Enlarged, a row converted serves several shown.
bool mixesBeforeConverting(const PixelView& pixels, const QSize& shown, const QRectF& area) {
    return pixels.format != PixelFormat::bgra && shown.height() < area.height();
}

/// Whether such a picture, shown narrower than its area too, also stretches its columns in its planes: each row shown
/// then converts the pixels shown, mixing 3 bytes of samples for each rather than 4 of colours.
bool stretchesColumnsInPlanes(const QSize& shown, const QRectF& area) {
    return shown.width() < area.width();
}

} // namespace

const PixelView& ZVVRenderer::shrunk(const ZVVFrame& frame, const Geometry& geometry) {
    const PixelView pixels = frame.pixelBuffer->view();
    // The source's whole pixels nearest the area; of chroma, which has one sample for each two of them both ways, its
    // own nearest.
    const QRectF area = geometry.area.translated(geometry.cropped.topLeft());
    const QRect from = wholePixels(area, QRect(0, 0, pixels.width, pixels.height));
    const QRect chromaFrom = wholePixels(QRectF(area.topLeft() / 2, area.size() / 2),
                                         QRect(0, 0, (pixels.width + 1) / 2, (pixels.height + 1) / 2));
    const QSize size = geometry.shown.size();
    Shrunk& kept = shrunk_;
    if (kept.frame == frame.seq && kept.from == from && kept.chromaFrom == chromaFrom && kept.size == size) {
        return kept.view;
    }
    const QSize chromaSize((size.width() + 1) / 2, (size.height() + 1) / 2);
    kept.luma.resize(static_cast<std::size_t>(size.width()) * size.height());
    kept.chroma.resize(static_cast<std::size_t>(chromaSize.width()) * 2 * chromaSize.height());
    const PixelView::Plane& luma = pixels.planes[0];
    const PixelView::Plane& chroma = pixels.planes[1];
    libyuv::ScalePlane(luma.row(from.top()) + from.left(), luma.stride, from.width(), from.height(), kept.luma.data(),
                       size.width(), size.width(), size.height(), libyuv::kFilterBilinear);
    libyuv::UVScale(chroma.row(chromaFrom.top()) + std::ptrdiff_t{2} * chromaFrom.left(), chroma.stride,
                    chromaFrom.width(), chromaFrom.height(), kept.chroma.data(), chromaSize.width() * 2,
                    chromaSize.width(), chromaSize.height(), libyuv::kFilterBilinear);
    kept.frame = frame.seq;
    kept.from = from;
    kept.chromaFrom = chromaFrom;
    kept.size = size;
    kept.view = {.format = pixels.format,
                 .width = size.width(),
                 .height = size.height(),
                 .planes = {{{kept.luma.data(), size.width()}, {kept.chroma.data(), chromaSize.width() * 2}, {}}}};
    return kept.view;
}

void ZVVRenderer::shrinkRows(const ZVVFrame& frame, const Geometry& geometry, const QRect& within, std::uint8_t* out,
                             qsizetype stride, bool mirrored) {
    const QRect part = within.translated(-geometry.shown.topLeft()) & QRect(QPoint(), geometry.shown.size());
    if (part.isEmpty()) return;
    out += (part.top() + geometry.shown.top() - within.top()) * stride +
           static_cast<qsizetype>(part.left() + geometry.shown.left() - within.left()) * sizeof(QRgb);
    const PixelView& pixels = shrunk(frame, geometry);
    // Mirrored, the part's columns come from the other side of the picture, in the other order.
    const int first = mirrored ? pixels.width - 1 - part.right() : part.left();
    RowConversion rows(pixels, first, first + part.width());
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(rows.row(y) + first);
        if (mirrored) {
            libyuv::ARGBMirror(row, 0, out, 0, part.width(), 1);
        } else {
            std::memcpy(out, row, static_cast<std::size_t>(part.width()) * sizeof(QRgb));
        }
        out += stride;
    }
}

void ZVVRenderer::stretchRows(const ZVVFrame& frame, const Geometry& geometry, const QRect& within, std::uint8_t* out,
                              qsizetype stride, bool mirrored) {
    const PixelView pixels = frame.pixelBuffer->view();
    if (shrinks(pixels, geometry.shown.size(), geometry.area)) {
        return shrinkRows(frame, geometry, within, out, stride, mirrored);
    }
    const QRect& cropped = geometry.cropped;
    const QRect part = within.translated(-geometry.shown.topLeft());
    // Only the columns that the part's pixels read are converted.
    const auto [first, last] =
        stretch_.columnsRead(geometry.pictureSize, geometry.area, geometry.shown.size(), part, mirrored);
    if (first > last) return;
    RowConversion rows(pixels, cropped.left() + first, cropped.left() + last + 1);
    if (mixesBeforeConverting(pixels, geometry.shown.size(), geometry.area) &&
        stretchesColumnsInPlanes(geometry.shown.size(), geometry.area)) {
        const StretchedRows stretchedRows = [&](const Tap& tap, const PlaneColumnMix& columns, std::size_t from,
                                                std::size_t to, QRgb* into) {
            rows.stretchedInto(cropped.top() + tap.first, cropped.top() + tap.second, tap.weight, columns, from, to,
                               into);
        };
        stretch_.stretchPlanes(geometry.pictureSize, stretchedRows, cropped.left(), pixels.width, geometry.area,
                               geometry.shown.size(), part, out, stride, mirrored);
        return;
    }
    if (mixesBeforeConverting(pixels, geometry.shown.size(), geometry.area)) {
        const MixedRows mixedRows = [&](const Tap& tap) {
            return rows.between(cropped.top() + tap.first, cropped.top() + tap.second, tap.weight) + cropped.left();
        };
        stretch_.mixColumns(geometry.pictureSize, mixedRows, geometry.area, geometry.shown.size(), part, out, stride,
                            mirrored);
        return;
    }
    const SourceRows cropRows = [&](int y) { return rows.row(cropped.top() + y) + cropped.left(); };
    stretch_(geometry.pictureSize, cropRows, geometry.area, geometry.shown.size(), part, out, stride, mirrored);
}

bool ZVVRenderer::draw(const ZVVFrame& frame, QImage& target, const VideoPlacement& placement,
                       const QRect& keptAround) {
    return draw(frame, target, placement, keptAround, {});
}

bool ZVVRenderer::draw(const ZVVFrame& frame, QImage& target, const VideoPlacement& placement, const QRect& keptAround,
                       const QRect& leftOut) {
    const QRect cropped = croppedOf(frame, placement);
    // Upright, only the rows that the stretch reads are converted, as it reads them.
    QImage turned;
    if (frame.uprightTurn() != 0) {
        resize(converted_, {frame.width, frame.height});
        convertToRgb(frame.pixelBuffer->view(), converted_);
        turned = part(converted_, cropped).transformed(QTransform().rotate(frame.uprightTurn()));
    }
    Geometry geometry = geometryOf(turned.isNull() ? cropped.size() : turned.size(), target.size(), placement);
    geometry.cropped = cropped;
    const QRect& shown = geometry.shown;
    if (!geometry.covers && shown != keptAround) clearAround(target, shown);
    drawn_ = shown;

    if (!turned.isNull()) {
        stretchImage(turned, geometry.area, part(target, shown), placement.mirrored);
        return geometry.covers;
    }
    // Above and below the rows left out, if any.
    int top = std::max(leftOut.top(), shown.top());
    int bottom = std::min(leftOut.bottom(), shown.bottom());
    if (leftOut.isEmpty() || top > bottom) top = bottom = shown.bottom() + 1;
    for (const QRect& rows : {QRect(QPoint(shown.left(), shown.top()), QPoint(shown.right(), top - 1)),
                              QRect(QPoint(shown.left(), bottom + 1), QPoint(shown.right(), shown.bottom()))}) {
        if (rows.isEmpty()) continue;
        stretchRows(frame, geometry, rows, target.scanLine(rows.top()) + rows.left() * sizeof(QRgb),
                    target.bytesPerLine(), placement.mirrored);
    }
    return geometry.covers;
}

QRect ZVVRenderer::placed(const ZVVFrame& frame, QSize size, const VideoPlacement& placement) {
    return geometryOf(croppedOf(frame, placement).size(), size, placement).shown;
}

bool ZVVRenderer::drawPart(const ZVVFrame& frame, QSize size, const VideoPlacement& placement, const QRect& within,
                           std::uint8_t* out, qsizetype stride) {
    if (frame.uprightTurn() != 0) return false;
    const QRect cropped = croppedOf(frame, placement);
    Geometry geometry = geometryOf(cropped.size(), size, placement);
    geometry.cropped = cropped;
    stretchRows(frame, geometry, within, out, stride, placement.mirrored);
    return true;
}

void ZVVRenderer::drawBackdrop(const ZVVFrame& frame, QImage& target, bool mirrored, QPointF focus, bool strong) {
    const BackdropLook look = strong ? kStrongBackdrop : kSoftBackdrop;
    resize(small_, {std::max(target.width() / look.shrink, kSmallestBackdropSide),
                    std::max(target.height() / look.shrink, kSmallestBackdropSide)});
    draw(frame, small_, {.mirrored = mirrored, .fill = true, .focus = focus});
    stretchImage(softened(small_, look.brightness), small_.rect(), part(target, target.rect()));
    drawn_ = target.rect();
}

} // namespace zv
