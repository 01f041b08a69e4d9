// Qt's raster engine lays a premultiplied pixel `s` over `d` as: `d` where `s` is 0, `s` where its alpha is 255, and
// otherwise `s + d × (255 − alpha) / 255` channel by channel, each product rounded as (t + t / 256 + 128) / 256. So
// do these loops, four pixels at a time in 16-bit lanes, which hold every sum (at most 65,407), and eight at a time
// in AVX2's build, with the same arithmetic lane by lane.

#include "ui/kit/design/kept_layer.h"

#include <QPaintEngine>
#include <QPainter>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace zv {
namespace {

/// The shortest run of one colour that is blended as one.
constexpr int kLeastEven = 16;

/// The blocks of `image` that hold a pixel that is not clear, in its points.
QRegion coveredBlocks(const QImage& image) {
    constexpr int kBlock = 16;
    const double scale = image.devicePixelRatio();
    QRegion covered;
    for (int top = 0; top < image.height(); top += kBlock) {
        const int bottom = std::min(top + kBlock, image.height());
        int runStart = -1;
        for (int left = 0;; left += kBlock) {
            const bool inside = left < image.width();
            bool holds = false;
            for (int y = top; inside && y < bottom && !holds; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                holds = std::any_of(row + left, row + std::min(left + kBlock, image.width()),
                                    [](QRgb pixel) { return pixel != 0; });
            }
            if (holds) {
                if (runStart < 0) runStart = left;
                continue;
            }
            if (runStart >= 0) {
                const QRectF pixels(runStart, top, std::min(left, image.width()) - runStart, bottom - top);
                covered += QRectF(pixels.topLeft() / scale, pixels.size() / scale).toAlignedRect();
                runStart = -1;
            }
            if (!inside) break;
        }
    }
    return covered;
}

QRgb blendPixel(QRgb source, QRgb target) {
    const std::uint32_t rest = 255 - qAlpha(source);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t product = ((target >> shift) & 0xFF) * rest;
        out |= (((product + (product >> 8) + 0x80) >> 8) & 0xFF) << shift;
    }
    return source + out;
}

/// `target` times (255 − the alpha of `source`), four pixels at once, plus `source`.
__m128i blendFour(__m128i source, __m128i target) {
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i rest = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(source, 24));
    rest = _mm_or_si128(rest, _mm_slli_epi32(rest, 16));
    const auto scaled = [&](__m128i channels) {
        const __m128i product = _mm_mullo_epi16(channels, rest);
        return _mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), half);
    };
    const __m128i redBlue = _mm_srli_epi16(scaled(_mm_and_si128(target, lowBytes)), 8);
    const __m128i alphaGreen = _mm_andnot_si128(lowBytes, scaled(_mm_srli_epi16(target, 8)));
    return _mm_add_epi8(source, _mm_or_si128(redBlue, alphaGreen));
}

/// Each 16-bit channel times `rest`, rounded as Qt rounds but for the last shift.
[[gnu::target("avx2")]] __m256i scaledEight(__m256i channels, __m256i rest) {
    const __m256i product = _mm256_mullo_epi16(channels, rest);
    return _mm256_add_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)), _mm256_set1_epi16(0x80));
}

/// The same as `blendFour`, eight pixels at once, lane by lane.
[[gnu::target("avx2")]] __m256i blendEight(__m256i source, __m256i target) {
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
    rest = _mm256_or_si256(rest, _mm256_slli_epi32(rest, 16));
    const __m256i redBlue = _mm256_srli_epi16(scaledEight(_mm256_and_si256(target, lowBytes), rest), 8);
    const __m256i alphaGreen = _mm256_andnot_si256(lowBytes, scaledEight(_mm256_srli_epi16(target, 8), rest));
    return _mm256_add_epi8(source, _mm256_or_si256(redBlue, alphaGreen));
}

/// Lays all but the last few of `count` pixels eight at a time, and says how many it laid.
[[gnu::target("avx2")]] int blendEights(const QRgb* source, QRgb* target, int count) {
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
        auto* to = reinterpret_cast<__m256i*>(target + x);
        _mm256_storeu_si256(to, blendEight(from, _mm256_loadu_si256(to)));
    }
    return x;
}

[[gnu::target("avx2")]] int blendEvenEights(QRgb colour, QRgb* target, int count) {
    const __m256i from = _mm256_set1_epi32(static_cast<int>(colour));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        auto* to = reinterpret_cast<__m256i*>(target + x);
        _mm256_storeu_si256(to, blendEight(from, _mm256_loadu_si256(to)));
    }
    return x;
}

void blendRow(const QRgb* source, QRgb* target, int count, PixelLoops loops) {
    int x = loops == PixelLoops::avx2 ? blendEights(source, target, count) : 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        auto* to = reinterpret_cast<__m128i*>(target + x);
        _mm_storeu_si128(to, blendFour(from, _mm_loadu_si128(to)));
    }
    for (; x < count; ++x) target[x] = blendPixel(source[x], target[x]);
}

void blendEven(QRgb colour, QRgb* target, int count, PixelLoops loops) {
    const __m128i from = _mm_set1_epi32(static_cast<int>(colour));
    int x = loops == PixelLoops::avx2 ? blendEvenEights(colour, target, count) : 0;
    for (; x + 4 <= count; x += 4) {
        auto* to = reinterpret_cast<__m128i*>(target + x);
        _mm_storeu_si128(to, blendFour(from, _mm_loadu_si128(to)));
    }
    for (; x < count; ++x) target[x] = blendPixel(colour, target[x]);
}

/// The pixels that `painter` paints on, and how its points map onto them, when the drawing can be laid there pixel by
/// pixel as Qt would: an image of 32-bit pixels, laid over plainly, unclipped but for what is painted, at a whole
/// number of pixels a point.
struct Pixels {
    QImage* image = nullptr;
    int scale = 1;
    QPoint offset;
};

std::optional<Pixels> pixelsOf(QPainter& painter, double ratio) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.opacity() != 1 || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    const int scale = static_cast<int>(ratio);
    if (transform.type() > QTransform::TxScale || scale != ratio || transform.m11() != scale ||
        transform.m22() != scale || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return std::nullopt;
    return Pixels{image, scale, QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()))};
}

} // namespace

void KeptLayer::keep(QImage image, QPoint at) {
    image_ = std::move(image);
    at_ = at;
    covers_ = coveredBlocks(image_).translated(at);
    spans_.clear();
    rows_.assign(1, 0);
    for (int y = 0; y < image_.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        const int width = image_.width();
        for (int x = 0; x < width;) {
            const QRgb pixel = row[x];
            if (pixel == 0) {
                ++x;
                continue;
            }
            int end = x + 1;
            if (qAlpha(pixel) == 255) {
                while (end < width && qAlpha(row[end]) == 255) ++end;
                spans_.push_back({x, end, Kind::opaque, 0});
                x = end;
                continue;
            }
            while (end < width && row[end] == pixel) ++end;
            const bool joins =
                spans_.size() > rows_.back() && spans_.back().kind == Kind::blended && spans_.back().end == x;
            if (end - x >= kLeastEven) {
                spans_.push_back({x, end, Kind::even, pixel});
            } else if (joins) {
                spans_.back().end = end;
            } else {
                spans_.push_back({x, end, Kind::blended, 0});
            }
            x = end;
        }
        rows_.push_back(spans_.size());
    }
}

void KeptLayer::paint(QPainter& painter, const QRegion& region) const {
    if (image_.isNull()) return;
    const QRegion shown = region & covers_;
    if (shown.isEmpty()) return;
    const auto pixels = pixelsOf(painter, image_.devicePixelRatio());
    if (!pixels) return paintThroughQt(painter, shown);
    const int scale = pixels->scale;
    QRegion wanted;
    for (const QRect& part : shown) wanted += QRect(part.topLeft() * scale + pixels->offset, part.size() * scale);
    const QRegion clip = pixels->image->paintEngine()->systemClip();
    wanted &= clip.isEmpty() ? QRegion(pixels->image->rect()) : clip & pixels->image->rect();
    paintPixels(*pixels->image, at_ * scale + pixels->offset, wanted);
}

bool KeptLayer::laysPixelForPixel(QPainter& painter, double ratio) {
    return pixelsOf(painter, ratio).has_value();
}

void KeptLayer::paintPixels(QImage& target, QPoint origin, const QRegion& pixels, PixelLoops loops) const {
    // Written where the painter writes, without detaching the image that it paints on.
    auto* bits = const_cast<uchar*>(target.constBits());
    const qsizetype stride = target.bytesPerLine();
    for (const QRect& part : pixels& QRect(origin, image_.size()) & target.rect()) {
        const int left = part.left() - origin.x();
        const int right = part.right() + 1 - origin.x();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const int row = y - origin.y();
            const auto* from = reinterpret_cast<const QRgb*>(image_.constScanLine(row));
            auto* to = reinterpret_cast<QRgb*>(bits + y * stride) + origin.x();
            for (std::size_t index = rows_[row]; index < rows_[row + 1]; ++index) {
                const Span& span = spans_[index];
                const int begin = std::max(span.begin, left);
                const int end = std::min(span.end, right);
                if (begin >= end) continue;
                switch (span.kind) {
                case Kind::opaque:
                    std::memcpy(to + begin, from + begin, static_cast<std::size_t>(end - begin) * sizeof(QRgb));
                    break;
                case Kind::blended: blendRow(from + begin, to + begin, end - begin, loops); break;
                case Kind::even: blendEven(span.colour, to + begin, end - begin, loops); break;
                }
            }
        }
    }
}

void KeptLayer::paintThroughQt(QPainter& painter, const QRegion& region) const {
    // Within one clip rectangle the raster engine blends on this thread, over only the blocks that hold something.
    painter.save();
    for (const QRect& part : region) {
        painter.setClipRect(part);
        painter.drawImage(at_, image_);
    }
    painter.restore();
}

} // namespace zv
