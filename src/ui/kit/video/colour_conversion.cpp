// libyuv caps the weight of Cb in blue at 2, which visibly dulls saturated blues and yellows. These loops keep
// the standard's weights, in 16 bits so that the compiler can do many pixels at a time. Where the processor has
// 256-bit vectors, a loop of our own colours sixteen pixels at a time: it clamps each level as it packs it into a
// byte and interleaves the bytes, where the compiler's loop clamps, shifts and merges 16-bit halves; and another
// loads sixteen pairs of chroma at a time, each tint worked out once for its two pixels.

#include "ui/kit/video/colour_conversion.h"

#include "ui/kit/video/cloned_for_avx2.h"
#include "ui/kit/video/column_mix.h"

#include <immintrin.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace zv {
namespace {

constexpr QRgb kOpaque = 0xFF000000;

/// Colours are summed in 32nds of a level.
constexpr int kFractionBits = 5;
using Fixed = std::int16_t;

/// A factor in two parts, so that neither product outgrows 16 bits.
class Weight {
public:
    constexpr explicit Weight(double factor)
        : whole_(static_cast<Fixed>(factor * (1 << kFractionBits))),
          rest_(static_cast<Fixed>((factor * (1 << kFractionBits) - whole_) * (1 << kRestBits))) {}

    /// Times a byte's distance from the middle of its range.
    [[nodiscard]] Fixed of(std::uint8_t sample) const {
        const auto centred = static_cast<Fixed>(sample - 128);
        return static_cast<Fixed>(centred * whole_ + (static_cast<Fixed>(centred * rest_) >> kRestBits));
    }

    /// The same for sixteen distances at once, each wrapped to 16 bits as the plain sum is.
    [[gnu::target("avx2")]] [[nodiscard]] __m256i of(__m256i centred) const {
        const __m256i rest = _mm256_srai_epi16(_mm256_mullo_epi16(centred, _mm256_set1_epi16(rest_)), kRestBits);
        return _mm256_add_epi16(_mm256_mullo_epi16(centred, _mm256_set1_epi16(whole_)), rest);
    }

private:
    static constexpr int kRestBits = 8;
    Fixed whole_;
    Fixed rest_;
};

struct Matrix {
    Weight luma, crInRed, cbInGreen, crInGreen, cbInBlue;
    Fixed middleGrey; ///< What a luma of 128 becomes, with the half that rounds the result.

    static constexpr Matrix bt709(double black, double lumaGain, double chromaGain) {
        return {Weight(lumaGain),
                Weight(1.5748 * chromaGain),
                Weight(0.1873 * chromaGain),
                Weight(0.4681 * chromaGain),
                Weight(1.8556 * chromaGain),
                static_cast<Fixed>(((128 - black) * lumaGain + 0.5) * (1 << kFractionBits))};
    }
};

constexpr Matrix kVideoRange = Matrix::bt709(16, 255.0 / 219, 255.0 / 224);
constexpr Matrix kFullRange = Matrix::bt709(0, 1, 1);

/// What one row of chroma adds to each of its pixels, into rows of `width` levels of each channel.
[[gnu::always_inline]] inline void loadChroma(Matrix matrix, const std::uint8_t* __restrict chroma,
                                              Fixed* __restrict red, Fixed* __restrict green, Fixed* __restrict blue,
                                              std::ptrdiff_t width) {
#pragma clang loop vectorize_width(16)
    for (std::ptrdiff_t x = 0; x < width; x += 2) {
        const std::uint8_t cb = chroma[x];
        const std::uint8_t cr = chroma[x + 1];
        red[x] = red[x + 1] = matrix.crInRed.of(cr);
        green[x] = green[x + 1] = static_cast<Fixed>(-matrix.cbInGreen.of(cb) - matrix.crInGreen.of(cr));
        blue[x] = blue[x + 1] = matrix.cbInBlue.of(cb);
    }
}

/// What a row of chroma with a pair for each pixel adds to each, into rows of `width` levels of each channel.
[[gnu::always_inline]] inline void loadChromaEach(Matrix matrix, const std::uint8_t* __restrict chroma,
                                                  Fixed* __restrict red, Fixed* __restrict green,
                                                  Fixed* __restrict blue, std::ptrdiff_t width) {
#pragma clang loop vectorize_width(16)
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const std::uint8_t cb = chroma[2 * x];
        const std::uint8_t cr = chroma[2 * x + 1];
        red[x] = matrix.crInRed.of(cr);
        green[x] = static_cast<Fixed>(-matrix.cbInGreen.of(cb) - matrix.crInGreen.of(cr));
        blue[x] = matrix.cbInBlue.of(cb);
    }
}

std::uint16_t level(Fixed grey, Fixed tint) {
    const auto whole = static_cast<Fixed>(static_cast<Fixed>(grey + tint) >> kFractionBits);
    return static_cast<std::uint16_t>(std::min<Fixed>(std::max<Fixed>(whole, 0), 255));
}

/// Colours `width` pixels of luma with what their chroma adds. Each pixel is written as two halves: blue and green,
/// then red and alpha.
[[gnu::always_inline]] inline void colourEach(Matrix matrix, const std::uint8_t* __restrict luma,
                                              const Fixed* __restrict red, const Fixed* __restrict green,
                                              const Fixed* __restrict blue, std::uint16_t* __restrict out,
                                              std::ptrdiff_t width) {
#pragma clang loop vectorize_width(16)
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const auto grey = static_cast<Fixed>(matrix.luma.of(luma[x]) + matrix.middleGrey);
        out[2 * x] = static_cast<std::uint16_t>(level(grey, blue[x]) | level(grey, green[x]) << 8);
        out[2 * x + 1] = static_cast<std::uint16_t>(level(grey, red[x]) | kOpaque >> 16);
    }
}

/// What one row of chroma adds to each pixel of its two rows of luma.
class ChromaRow {
public:
    ChromaRow(int width, const Matrix& matrix, PixelLoops loops)
        : matrix_(matrix), width_(width), loops_(loops), red_(width + 1), green_(width + 1), blue_(width + 1) {}

    /// Of the pixels from `from` (even) up to `to`.
    void load(const std::uint8_t* chroma, int from, int to) {
        if (loops_ == PixelLoops::avx2) from = loadThirtyTwos(chroma, from, to);
        runBuildOf<loadChroma>(loops_, matrix_, chroma + from, red_.data() + from, green_.data() + from,
                               blue_.data() + from, static_cast<std::ptrdiff_t>(to - from));
    }

    [[nodiscard]] int width() const { return width_; }

    /// Of pixels each of its own pair of Cb and Cr in `chroma`, from the row's first on: those from `from` up to
    /// `to` into `out` from its first pixel on, and no others. Where the luma and the chroma go on past `to` to whole
    /// sixteens from `from` within the row, the pixels after the last whole sixteen are coloured as one too, and only
    /// theirs written.
    void colourEachInto(const std::uint8_t* luma, const std::uint8_t* chroma, QRgb* out, int from, int to) {
        if (loops_ == PixelLoops::plain) {
            runBuildOf<loadChromaEach>(loops_, matrix_, chroma + std::ptrdiff_t{2} * from, red_.data() + from,
                                       green_.data() + from, blue_.data() + from,
                                       static_cast<std::ptrdiff_t>(to - from));
            return colourPlain(luma, out, from, to, from);
        }
        const int end = from + (to - from) / kSixteen * kSixteen;
        colourEachSixteens(luma, chroma, out, from, end, from);
        if (end == to) return;
        if (end + kSixteen > width_) {
            runBuildOf<loadChromaEach>(loops_, matrix_, chroma + std::ptrdiff_t{2} * end, red_.data() + end,
                                       green_.data() + end, blue_.data() + end, static_cast<std::ptrdiff_t>(to - end));
            return colourPlain(luma, out, end, to, from);
        }
        std::array<QRgb, kSixteen> last{};
        colourEachSixteens(luma, chroma, last.data(), end, end + kSixteen, end);
        std::memcpy(out + (end - from), last.data(), static_cast<std::size_t>(to - end) * sizeof(QRgb));
    }

    /// The pixels from `from` up to `to`, each where it lies in the row; of chroma loaded for them.
    void colour(const std::uint8_t* luma, QRgb* out, int from, int to) const {
        if (loops_ == PixelLoops::plain) return colourPlain(luma, out, from, to);
        // As many sixteens as cover the pixels, begun early enough to end within the row; those of them before or
        // after the pixels asked for are of no use, but cost less than colouring the rest one by one.
        const int wanted = (to - from + kSixteen - 1) / kSixteen;
        const int start = std::max(0, std::min(from, width_ - wanted * kSixteen));
        const int end = start + std::min(wanted, (width_ - start) / kSixteen) * kSixteen;
        colourSixteens(luma, out, start, end);
        if (end < to) colourPlain(luma, out, std::max(from, end), to);
    }

private:
    static constexpr int kSixteen = 16;
    static constexpr int kThirtyTwo = 32;

    /// Sixteen pairs of chroma at a time, thirty-two pixels, from `from` while they lie before `to`; returns where
    /// it stopped. Each sample's tint is worked out once and written for both pixels of its pair, where the
    /// compiler's loop gathered and scattered every other level.
    [[gnu::target("avx2")]] int loadThirtyTwos(const std::uint8_t* __restrict chroma, int from, int to) {
        // Copies that the stores below cannot reach, so that the weights are set up once, not with each store.
        const Matrix matrix = matrix_;
        Fixed* const red = red_.data();
        Fixed* const green = green_.data();
        Fixed* const blue = blue_.data();
        const __m256i middle = _mm256_set1_epi16(128);
        const __m256i low = _mm256_set1_epi16(0xFF);
        int x = from;
        for (; x + kThirtyTwo <= to; x += kThirtyTwo) {
            // Cb is the low byte of each pair, Cr the high one. With the quarters in the order first, third, second,
            // fourth, each half holds four pairs of the first sixteen pixels, then four of the next sixteen: the low
            // four levels of both halves, each doubled, are the first sixteen pixels' in order, the high four the
            // next sixteen's.
            const __m256i pairs = _mm256_permute4x64_epi64(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chroma + x)), 0b11'01'10'00);
            const __m256i cb = _mm256_sub_epi16(_mm256_and_si256(pairs, low), middle);
            const __m256i cr = _mm256_sub_epi16(_mm256_srli_epi16(pairs, 8), middle);
            storeTwice(red + x, matrix.crInRed.of(cr));
            storeTwice(green + x, _mm256_sub_epi16(_mm256_sub_epi16(_mm256_setzero_si256(), matrix.cbInGreen.of(cb)),
                                                   matrix.crInGreen.of(cr)));
            storeTwice(blue + x, matrix.cbInBlue.of(cb));
        }
        return x;
    }

    /// Sixteen levels, each written for the two pixels of its pair: the low four of both halves for the sixteen
    /// pixels at `to`, the high four for the next sixteen.
    [[gnu::target("avx2")]] static void storeTwice(Fixed* to, __m256i levels) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_unpacklo_epi16(levels, levels));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + kSixteen), _mm256_unpackhi_epi16(levels, levels));
    }

    /// Of the pixels from `from` up to `to`, each written `outFrom` pixels before its place in the row.
    void colourPlain(const std::uint8_t* luma, QRgb* out, int from, int to, int outFrom = 0) const {
        if (from >= to) return;
        runBuildOf<colourEach>(loops_, matrix_, luma + from, red_.data() + from, green_.data() + from,
                               blue_.data() + from, reinterpret_cast<std::uint16_t*>(out + (from - outFrom)),
                               static_cast<std::ptrdiff_t>(to - from));
    }

    /// Sixteen pixels at a time, from `from` up to `to`, sixteens apart; each written `outFrom` pixels before its
    /// place in the row.
    [[gnu::target("avx2")]] void colourSixteens(const std::uint8_t* __restrict luma, QRgb* __restrict out, int from,
                                                int to, int outFrom = 0) const {
        const __m256i middle = _mm256_set1_epi16(128);
        const __m256i middleGrey = _mm256_set1_epi16(matrix_.middleGrey);
        const __m256i opaque = _mm256_set1_epi16(255);
        for (std::ptrdiff_t x = from, end = to; x < end; x += kSixteen) {
            const __m256i bytes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)));
            const __m256i grey = _mm256_add_epi16(matrix_.luma.of(_mm256_sub_epi16(bytes, middle)), middleGrey);
            storeSixteen(levels(grey, blue_.data() + x), levels(grey, green_.data() + x), levels(grey, red_.data() + x),
                         opaque, out + (x - outFrom));
        }
    }

    /// The same of pixels each of its own pair of Cb and Cr in `chroma`, from the row's first on, their tints worked
    /// out as they are coloured.
    [[gnu::target("avx2")]] void colourEachSixteens(const std::uint8_t* __restrict luma,
                                                    const std::uint8_t* __restrict chroma, QRgb* __restrict out,
                                                    int from, int to, int outFrom) const {
        const Matrix matrix = matrix_;
        const __m256i middle = _mm256_set1_epi16(128);
        const __m256i middleGrey = _mm256_set1_epi16(matrix.middleGrey);
        const __m256i opaque = _mm256_set1_epi16(255);
        const __m256i low = _mm256_set1_epi16(0xFF);
        for (std::ptrdiff_t x = from, end = to; x < end; x += kSixteen) {
            const __m256i bytes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)));
            const __m256i grey = _mm256_add_epi16(matrix.luma.of(_mm256_sub_epi16(bytes, middle)), middleGrey);
            const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chroma + 2 * x));
            const __m256i cb = _mm256_sub_epi16(_mm256_and_si256(pairs, low), middle);
            const __m256i cr = _mm256_sub_epi16(_mm256_srli_epi16(pairs, 8), middle);
            const __m256i green = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_setzero_si256(), matrix.cbInGreen.of(cb)),
                                                   matrix.crInGreen.of(cr));
            storeSixteen(levels(grey, matrix.cbInBlue.of(cb)), levels(grey, green), levels(grey, matrix.crInRed.of(cr)),
                         opaque, out + (x - outFrom));
        }
    }

    /// Sixteen pixels of their levels, before they are clamped, at `at`.
    [[gnu::target("avx2")]] static void storeSixteen(__m256i blue, __m256i green, __m256i red, __m256i opaque,
                                                     QRgb* at) {
        // Packing to bytes clamps each level to 0 to 255. Each half holds eight pixels: their blue and green
        // levels, their red and opaque ones; interleaved twice, four pixels a half, then in order.
        const __m256i blueGreen = _mm256_packus_epi16(blue, green);
        const __m256i redAlpha = _mm256_packus_epi16(red, opaque);
        const __m256i blueRed = _mm256_unpacklo_epi8(blueGreen, redAlpha);
        const __m256i greenAlpha = _mm256_unpackhi_epi8(blueGreen, redAlpha);
        const __m256i first = _mm256_unpacklo_epi8(blueRed, greenAlpha);
        const __m256i second = _mm256_unpackhi_epi8(blueRed, greenAlpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 8), _mm256_permute2x128_si256(first, second, 0x31));
    }

    /// Sixteen levels of one channel, before they are clamped.
    [[gnu::target("avx2")]] static __m256i levels(__m256i grey, const Fixed* tint) {
        return levels(grey, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tint)));
    }
    [[gnu::target("avx2")]] static __m256i levels(__m256i grey, __m256i tint) {
        return _mm256_srai_epi16(_mm256_add_epi16(grey, tint), kFractionBits);
    }

    Matrix matrix_;
    int width_;
    PixelLoops loops_;
    std::vector<Fixed> red_, green_, blue_;
};

const Matrix& matrixOf(const PixelView& pixels) {
    return pixels.format == PixelFormat::nv12Full ? kFullRange : kVideoRange;
}

void convertNv12(const PixelView& pixels, QImage& rgb, PixelLoops loops) {
    ChromaRow chroma(pixels.width, matrixOf(pixels), loops);
    for (int y = 0; y < pixels.height; ++y) {
        if (y % 2 == 0) chroma.load(pixels.planes[1].row(y / 2), 0, pixels.width);
        chroma.colour(pixels.planes[0].row(y), reinterpret_cast<QRgb*>(rgb.scanLine(y)), 0, pixels.width);
    }
}

/// The pixels from `from` up to `to`, each where it lies in the row.
void convertBgraRow(const PixelView& pixels, QRgb* row, int y, int from, int to) {
    std::memcpy(row + from, reinterpret_cast<const QRgb*>(pixels.planes[0].row(y)) + from,
                static_cast<std::size_t>(to - from) * sizeof(QRgb));
    std::for_each(row + from, row + to, [](QRgb& pixel) { pixel |= kOpaque; });
}

void convertBgra(const PixelView& pixels, QImage& rgb) {
    for (int y = 0; y < pixels.height; ++y) {
        convertBgraRow(pixels, reinterpret_cast<QRgb*>(rgb.scanLine(y)), y, 0, pixels.width);
    }
}

} // namespace

void convertToRgb(const PixelView& pixels, QImage& rgb, PixelLoops loops) {
    pixels.format == PixelFormat::bgra ? convertBgra(pixels, rgb) : convertNv12(pixels, rgb, loops);
}

class RowConversion::Chroma : public ChromaRow {
public:
    using ChromaRow::ChromaRow;
};

namespace {

/// Of rows `upper` and `lower`, the bytes from and up to `bytes` mixed by `weight` 256ths of the lower, as libyuv
/// mixes them, into `into` where they lie in the row.
const std::uint8_t* mixedRows(const std::uint8_t* upper, const std::uint8_t* lower, int weight,
                              std::vector<std::uint8_t>& into, std::pair<int, int> bytes) {
    const auto [start, end] = bytes;
    into.resize(std::max(into.size(), static_cast<std::size_t>(end)));
    libyuv::InterpolatePlane(upper + start, 0, lower + start, 0, into.data() + start, 0, end - start, 1, weight);
    return into.data();
}

} // namespace

RowConversion::RowConversion(const PixelView& pixels, int from, int to, PixelLoops loops)
    : pixels_(pixels),
      chroma_(pixels.format == PixelFormat::bgra ? nullptr
                                                 : std::make_unique<Chroma>(pixels.width, matrixOf(pixels), loops)),
      from_(std::clamp(from, 0, pixels.width)),
      to_(to < 0 ? pixels.width : std::clamp(to, from_, pixels.width)),
      loops_(loops) {}

RowConversion::~RowConversion() = default;

std::pair<int, int> RowConversion::chromaLoaded() const {
    constexpr int kLoaded = 32;
    const int wanted = (to_ - from_ / 2 * 2 + kLoaded - 1) / kLoaded * kLoaded;
    const int start = std::max(0, std::min(from_, pixels_.width - wanted)) / 2 * 2;
    return {start, std::max(to_, std::min(start + wanted, pixels_.width))};
}

std::pair<int, int> RowConversion::lumaRead() const {
    // As `ChromaRow::colour` covers the pixels with sixteens, or more.
    constexpr int kSixteen = 16;
    const int covered = (to_ - from_ + kSixteen - 1) / kSixteen * kSixteen;
    const int start = std::max(0, std::min(from_, pixels_.width - covered));
    return {start, std::max(to_, std::min(pixels_.width, start + covered))};
}

const QRgb* RowConversion::row(int y) {
    Row& kept = rows_[y % 2];
    if (std::exchange(kept.y, y) == y) return kept.pixels.data();
    kept.pixels.resize(pixels_.width);
    if (!chroma_) {
        convertBgraRow(pixels_, kept.pixels.data(), y, from_, to_);
        return kept.pixels.data();
    }
    // Each pair of pixels shares its chroma. The vector loop loads sixteen pairs at a time: whole sixteens of them
    // within the row, where they fit, spare it the rest's pairs one by one.
    if (std::exchange(chromaRow_, y / 2) != y / 2) {
        const auto [start, end] = chromaLoaded();
        chroma_->load(pixels_.planes[1].row(y / 2), start, end);
    }
    chroma_->colour(pixels_.planes[0].row(y), kept.pixels.data(), from_, to_);
    return kept.pixels.data();
}

const QRgb* RowConversion::between(int first, int second, int weight) {
    if (weight == 0 || first == second) return row(first);
    // The chroma is loaded in pairs, a whole pair at the row's end as well.
    const auto [chromaStart, chromaEnd] = chromaLoaded();
    const std::pair<int, int> chromaBytes{chromaStart, chromaStart + (chromaEnd - chromaStart + 1) / 2 * 2};
    const PixelView::Plane& chroma = pixels_.planes[1];
    const std::uint8_t* mixedChroma = first / 2 == second / 2 ? chroma.row(first / 2)
                                                              : mixedRows(chroma.row(first / 2), chroma.row(second / 2),
                                                                          weight, mixedChroma_, chromaBytes);
    chroma_->load(mixedChroma, chromaStart, chromaEnd);
    chromaRow_ = -1;
    const PixelView::Plane& luma = pixels_.planes[0];
    between_.pixels.resize(pixels_.width);
    chroma_->colour(mixedRows(luma.row(first), luma.row(second), weight, mixedLuma_, lumaRead()),
                    between_.pixels.data(), from_, to_);
    return between_.pixels.data();
}

void RowConversion::stretchedInto(int first, int second, int weight, const PlaneColumnMix& columns, std::size_t from,
                                  std::size_t to, QRgb* out) {
    if (from >= to) return;
    const PlaneColumnMix::Read read = columns.read(from, to);
    const PixelView::Plane& luma = pixels_.planes[0];
    const PixelView::Plane& chroma = pixels_.planes[1];
    const bool mixes = weight != 0 && first != second;
    const std::uint8_t* lumaRow =
        mixes ? mixedRows(luma.row(first), luma.row(second), weight, mixedLuma_, read.luma) : luma.row(first);
    const std::uint8_t* chromaRow =
        mixes && first / 2 != second / 2
            ? mixedRows(chroma.row(first / 2), chroma.row(second / 2), weight, mixedChroma_, read.chroma)
            : chroma.row(first / 2);
    // The vector loops mix, load and colour whole blocks, the row's last up to where it would end.
    const std::size_t width =
        (columns.width() + PlaneColumnMix::kBlock - 1) / PlaneColumnMix::kBlock * PlaneColumnMix::kBlock;
    stretchedLuma_.resize(width);
    stretchedChroma_.resize(2 * width);
    columns.mix(lumaRow, chromaRow, from, to, stretchedLuma_.data(), stretchedChroma_.data());
    if (stretchedTints_ == nullptr || stretchedTints_->width() != static_cast<int>(width)) {
        stretchedTints_ = std::make_unique<Chroma>(static_cast<int>(width), matrixOf(pixels_), loops_);
    }
    stretchedTints_->colourEachInto(stretchedLuma_.data(), stretchedChroma_.data(), out, static_cast<int>(from),
                                    static_cast<int>(to));
}

} // namespace zv
