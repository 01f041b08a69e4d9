// Qt's raster engine lays a premultiplied pixel `s` over `d` as: `d` where `s` is 0, `s` where its alpha is 255, and
// otherwise `s + d × (255 − alpha) / 255` channel by channel, each product rounded as (t + t / 256 + 128) / 256. So
// do these loops, four pixels at a time in 16-bit lanes, which hold every sum (at most 65,407), and eight at a time
// in AVX2's build, with the same arithmetic lane by lane.

#include "ui/kit/design/kept_layer.h"

#include <QPaintEngine>
#include <QPainter>

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace zv {
namespace {

/// The shortest run of one colour that is blended as one.
constexpr int kLeastEven = 16;

/// The side of the blocks in which a drawing's covered points are known, in pixels.
constexpr int kBlock = 16;

/// Where the run from `x` of pixels that `holds` ends within `width`: four pixels a test where `fours` tells of them
/// as a mask of four bits, one a pixel, set where it holds.
template <typename Fours, typename Holds>
int endOfRun(const QRgb* row, int x, int width, Fours fours, Holds holds) {
    for (; x + 4 <= width; x += 4) {
        const int mask = fours(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        if (mask != 0xF) return x + std::countr_one(static_cast<unsigned>(mask));
    }
    while (x < width && holds(row[x])) ++x;
    return x;
}

int maskOf(__m128i lanes) {
    return _mm_movemask_ps(_mm_castsi128_ps(lanes));
}

int endOfClear(const QRgb* row, int x, int width) {
    const __m128i clear = _mm_setzero_si128();
    return endOfRun(
        row, x, width, [&](__m128i four) { return maskOf(_mm_cmpeq_epi32(four, clear)); },
        [](QRgb pixel) { return pixel == 0; });
}

int endOfOpaque(const QRgb* row, int x, int width) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000U));
    return endOfRun(
        row, x, width, [&](__m128i four) { return maskOf(_mm_cmpeq_epi32(_mm_and_si128(four, alpha), alpha)); },
        [](QRgb pixel) { return qAlpha(pixel) == 255; });
}

int endOfColour(const QRgb* row, int x, int width, QRgb colour) {
    const __m128i same = _mm_set1_epi32(static_cast<int>(colour));
    return endOfRun(
        row, x, width, [&](__m128i four) { return maskOf(_mm_cmpeq_epi32(four, same)); },
        [colour](QRgb pixel) { return pixel == colour; });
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

/// Where the pixels from `x` stop being ones that are blended each on its own: neither clear nor opaque, and unlike
/// the next.
int endOfLone(const QRgb* row, int x, int width) {
    const __m128i clear = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000U));
    for (; x + 5 <= width; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(four, clear), _mm_cmpeq_epi32(four, next)),
                                           _mm_cmpeq_epi32(_mm_and_si128(four, alpha), alpha));
        const int mask = maskOf(stops);
        if (mask != 0) return x + std::countr_zero(static_cast<unsigned>(mask));
    }
    while (x + 1 < width && row[x] != 0 && qAlpha(row[x]) != 255 && row[x] != row[x + 1]) ++x;
    return x;
}

/// Where a blended span that has reached `x` ends: at a clear or opaque pixel, or where a run of one colour long enough
/// to be blended as one begins. A glow's or a shadow's pixels are mostly such, each unlike the next or in short runs,
/// and each would otherwise be looked at as a run of its own. The last pixel of a row is left to the caller.
int endOfMixed(const QRgb* row, int x, int width) {
    for (;;) {
        x = endOfLone(row, x, width);
        if (x + 1 >= width || row[x] == 0 || qAlpha(row[x]) == 255) return x;
        const int end = endOfColour(row, x + 1, width, row[x]);
        if (end - x >= kLeastEven) return x;
        x = end;
    }
}

} // namespace

// One pass over the drawing: its spans cover exactly the pixels that are not clear, so the blocks that they touch are
// the blocks that the drawing covers. A drawing laid over no video is kept anew with each change and laid a few
// times, so this pass, not the laying, is most of what it costs.
void KeptLayer::keep(QImage image, QPoint at) {
    image_ = std::move(image);
    at_ = at;
    spans_.clear();
    rows_.assign(1, 0);
    const int width = image_.width();
    for (int y = 0; y < image_.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        for (int x = endOfClear(row, 0, width); x < width; x = endOfClear(row, x, width)) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) == 255) {
                const int end = endOfOpaque(row, x + 1, width);
                spans_.push_back({x, end, Kind::opaque, 0});
                x = end;
                continue;
            }
            const int end = endOfColour(row, x + 1, width, pixel);
            const bool joins =
                spans_.size() > rows_.back() && spans_.back().kind == Kind::blended && spans_.back().end == x;
            if (end - x >= kLeastEven) {
                spans_.push_back({x, end, Kind::even, pixel});
                x = end;
                continue;
            }
            if (!joins) spans_.push_back({x, end, Kind::blended, 0});
            x = spans_.back().end = endOfMixed(row, end, width);
        }
        rows_.push_back(spans_.size());
    }
    covers_ = coveredBlocks().translated(at);
}

// The blocks, in the drawing's points, that hold a pixel that is not clear: in each band of rows, each run of blocks
// that its spans touch.
QRegion KeptLayer::coveredBlocks() const {
    const double scale = image_.devicePixelRatio();
    const int width = image_.width();
    std::vector<bool> touched(static_cast<std::size_t>((width + kBlock - 1) / kBlock));
    QRegion covered;
    for (int top = 0; top < image_.height(); top += kBlock) {
        const int bottom = std::min(top + kBlock, image_.height());
        std::fill(touched.begin(), touched.end(), false);
        for (std::size_t index = rows_[top]; index < rows_[bottom]; ++index) {
            const Span& span = spans_[index];
            for (int block = span.begin / kBlock; block <= (span.end - 1) / kBlock; ++block) {
                touched[static_cast<std::size_t>(block)] = true;
            }
        }
        for (std::size_t block = 0; block < touched.size();) {
            if (!touched[block]) {
                ++block;
                continue;
            }
            const std::size_t first = block;
            while (block < touched.size() && touched[block]) ++block;
            const int left = static_cast<int>(first) * kBlock;
            const QRectF pixels(left, top, std::min(static_cast<int>(block) * kBlock, width) - left, bottom - top);
            covered += QRectF(pixels.topLeft() / scale, pixels.size() / scale).toAlignedRect();
        }
    }
    return covered;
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
