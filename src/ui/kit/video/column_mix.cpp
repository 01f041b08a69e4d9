// The compiler's own vectorising of the plain loop gathers each neighbour alone and multiplies in 32 bits. Every
// channel's sum, at most 255 × 256, fits 16 bits: the vector loop reads each pair of neighbours as one 64-bit word
// and mixes four pixels in each 256-bit multiply.

#include "ui/kit/video/column_mix.h"

#include "ui/kit/video/cloned_for_avx2.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

namespace zv {
namespace {

constexpr unsigned kWholeWeight = 256;
constexpr std::size_t kChannels = 4;
/// Pixels mixed at once.
constexpr std::size_t kBlock = 8;
/// The pixels of a row that a block of neighbours may be picked from.
constexpr int kWindow = 16;

unsigned mixed(QRgb first, QRgb second, unsigned weight) {
    const unsigned rest = kWholeWeight - weight;
    QRgb pixel = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        pixel |= ((first >> shift & 0xFF) * rest + (second >> shift & 0xFF) * weight) / kWholeWeight << shift;
    }
    return pixel;
}

[[gnu::always_inline]] inline void mixEach(const QRgb* __restrict pixels, const int* __restrict firsts,
                                           const int* __restrict seconds, const std::uint16_t* __restrict weights,
                                           std::size_t count, QRgb* __restrict out) {
    for (std::size_t index = 0; index < count; ++index) {
        out[index] = mixed(pixels[firsts[index]], pixels[seconds[index]], weights[index]);
    }
}

__m128i pairsAt(const QRgb* pixels, const int* pairs, int one, int other) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, pixels + pairs[one], sizeof first);
    std::memcpy(&second, pixels + pairs[other], sizeof second);
    return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

/// A block's pixels as 16-bit channels: pixels 0, 1, 4 and 5 in one vector, 2, 3, 6 and 7 in the other, as the
/// 256-bit unpacking and packing work within halves.
struct Neighbours {
    __m256i firstsLow, secondsLow, firstsHigh, secondsHigh;
};

/// Each pixel's pair read as one word from where it begins.
[[gnu::target("avx2")]] Neighbours pairsOf(const QRgb* pixels, const int* pairs) {
    // Within each half: the first neighbours of its two pixels, then their second ones.
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, 0, 1, 2, 3, 8, 9, 10,
                                           11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low =
        _mm256_shuffle_epi8(_mm256_setr_m128i(pairsAt(pixels, pairs, 0, 1), pairsAt(pixels, pairs, 4, 5)), order);
    const __m256i high =
        _mm256_shuffle_epi8(_mm256_setr_m128i(pairsAt(pixels, pairs, 2, 3), pairsAt(pixels, pairs, 6, 7)), order);
    return {_mm256_unpacklo_epi8(low, zero), _mm256_unpackhi_epi8(low, zero), _mm256_unpacklo_epi8(high, zero),
            _mm256_unpackhi_epi8(high, zero)};
}

/// The pixels at `places` of the sixteen in `lower` and `upper`.
[[gnu::target("avx2")]] __m256i picked(__m256i lower, __m256i upper, __m256i places) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lower, places), _mm256_permutevar8x32_epi32(upper, places),
                              _mm256_cmpgt_epi32(places, _mm256_set1_epi32(7)));
}

/// Each pixel's neighbours picked from the sixteen pixels from `window` on.
[[gnu::target("avx2")]] Neighbours windowOf(const QRgb* window, const int* places) {
    const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
    const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 8));
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(places));
    const __m256i firsts = picked(lower, upper, first);
    const __m256i seconds = picked(lower, upper, _mm256_add_epi32(first, _mm256_set1_epi32(1)));
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_unpacklo_epi8(firsts, zero), _mm256_unpacklo_epi8(seconds, zero), _mm256_unpackhi_epi8(firsts, zero),
            _mm256_unpackhi_epi8(seconds, zero)};
}

[[gnu::target("avx2")]] __m256i mixedChannels(__m256i firsts, __m256i seconds, const std::uint16_t* weights) {
    const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(kWholeWeight), weight);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(firsts, rest), _mm256_mullo_epi16(seconds, weight));
    return _mm256_srli_epi16(sum, 8);
}

[[gnu::target("avx2")]] void mixBlocksAvx2(const QRgb* __restrict pixels, const int* __restrict windows,
                                           const int* __restrict places, const int* __restrict pairs,
                                           const std::uint16_t* __restrict weights, std::size_t blocks,
                                           QRgb* __restrict out) {
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t first = block * kBlock;
        const Neighbours neighbours =
            windows[block] >= 0 ? windowOf(pixels + windows[block], places + first) : pairsOf(pixels, pairs + first);
        const std::uint16_t* blockWeights = weights + first * kChannels;
        const __m256i low = mixedChannels(neighbours.firstsLow, neighbours.secondsLow, blockWeights);
        const __m256i high = mixedChannels(neighbours.firstsHigh, neighbours.secondsHigh, blockWeights + 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + first), _mm256_packus_epi16(low, high));
    }
}

} // namespace

ColumnMix::ColumnMix(std::span<const Tap> taps, int sourceWidth, PixelLoops loops) : loops_(loops) {
    firsts_.reserve(taps.size());
    seconds_.reserve(taps.size());
    weights_.reserve(taps.size());
    int next = taps.front().first;
    for (const Tap& tap : taps) {
        oneToOne_ = oneToOne_ && tap.first == next++ && tap.weight == 0;
        firsts_.push_back(tap.first);
        seconds_.push_back(tap.second);
        weights_.push_back(tap.weight);
    }
    if (loops_ == PixelLoops::avx2) prepareBlocks(sourceWidth);
}

// Pixels 0, 1, 4 and 5 of a block, then 2, 3, 6 and 7, as the vector loop mixes them.
void ColumnMix::prepareBlocks(int sourceWidth) {
    constexpr std::array<std::size_t, kBlock> kOrder = {0, 1, 4, 5, 2, 3, 6, 7};
    const std::size_t blocks = firsts_.size() / kBlock;
    pairs_.reserve(blocks * kBlock);
    for (std::size_t index = 0; index < blocks * kBlock; ++index) {
        // A pixel of one neighbour is the second of the pair before it, at full weight.
        const bool neighbours = seconds_[index] == firsts_[index] + 1;
        const bool alone = seconds_[index] == firsts_[index] && firsts_[index] > 0;
        if (!neighbours && !alone) {
            pairs_.clear();
            return;
        }
        pairs_.push_back(neighbours ? firsts_[index] : firsts_[index] - 1);
    }
    channelWeights_.reserve(blocks * kBlock * kChannels);
    windows_.reserve(blocks);
    places_.reserve(blocks * kBlock);
    for (std::size_t block = 0; block < blocks; ++block) {
        const auto pairs = std::span(pairs_).subspan(block * kBlock, kBlock);
        for (const std::size_t pixel : kOrder) {
            const std::size_t index = block * kBlock + pixel;
            const bool alone = seconds_[index] == firsts_[index];
            channelWeights_.insert(channelWeights_.end(), kChannels, alone ? kWholeWeight : weights_[index]);
        }
        const auto [lowest, highest] = std::ranges::minmax(pairs);
        const bool fits = highest + 1 - lowest < kWindow && lowest + kWindow <= sourceWidth;
        windows_.push_back(fits ? lowest : -1);
        for (const int pair : pairs) places_.push_back(fits ? pair - lowest : 0);
    }
}

void ColumnMix::mix(const QRgb* pixels, QRgb* out) const {
    mix(pixels, out, 0, width());
}

void ColumnMix::mix(const QRgb* pixels, QRgb* out, std::size_t from, std::size_t to) const {
    std::size_t done = from;
    if (!pairs_.empty()) {
        // The blocks that hold any of those pixels, whole.
        const std::size_t first = from / kBlock;
        const std::size_t last = std::min((to + kBlock - 1) / kBlock, windows_.size());
        if (first < last) {
            const std::size_t at = first * kBlock;
            mixBlocksAvx2(pixels, windows_.data() + first, places_.data() + at, pairs_.data() + at,
                          channelWeights_.data() + at * kChannels, last - first, out + at);
            done = std::max(from, last * kBlock);
        }
    }
    if (done >= to) return;
    runBuildOf<mixEach>(loops_, pixels, firsts_.data() + done, seconds_.data() + done, weights_.data() + done,
                        to - done, out + done);
}

void ColumnMix::mixInto(const QRgb* pixels, QRgb* out, std::size_t from, std::size_t to) const {
    // The blocks that lie within those pixels go by the vector loop, the pixels beside them one by one.
    std::size_t first = to;
    std::size_t last = to;
    if (!pairs_.empty()) {
        first = std::min((from + kBlock - 1) / kBlock * kBlock, to);
        last = std::max(first, std::min(to / kBlock, windows_.size()) * kBlock);
        if (first < last) {
            mixBlocksAvx2(pixels, windows_.data() + first / kBlock, places_.data() + first, pairs_.data() + first,
                          channelWeights_.data() + first * kChannels, (last - first) / kBlock, out + (first - from));
        }
    }
    const auto mixOneByOne = [&](std::size_t start, std::size_t end) {
        if (start >= end) return;
        runBuildOf<mixEach>(loops_, pixels, firsts_.data() + start, seconds_.data() + start, weights_.data() + start,
                            end - start, out + (start - from));
    };
    mixOneByOne(from, first);
    mixOneByOne(last, to);
}

// The vector loop reads other pixels of the row beside a block's neighbours, but weighs them by nought or leaves
// them out of what it writes there, and mixes others beside those asked for from pixels of their own.
std::pair<int, int> ColumnMix::read(std::size_t from, std::size_t to) const {
    if (from >= to) return {0, -1};
    const auto firsts = std::span(firsts_).subspan(from, to - from);
    const auto seconds = std::span(seconds_).subspan(from, to - from);
    return {std::min(std::ranges::min(firsts), std::ranges::min(seconds)),
            std::max(std::ranges::max(firsts), std::ranges::max(seconds))};
}

namespace {

// Luma is rounded down, as the colours of converted pixels are, which makes each colour about half a level darker
// alike. Chroma is rounded to the nearest: it adds to some colours what it takes from others, and rounded down it
// would tint the picture, taking nearly a level from red or blue.
constexpr unsigned kLumaRounding = 0;
constexpr unsigned kChromaRounding = kWholeWeight / 2;

std::uint8_t mixedSample(std::uint8_t first, std::uint8_t second, unsigned weight, unsigned rounding) {
    return static_cast<std::uint8_t>((first * (kWholeWeight - weight) + second * weight + rounding) / kWholeWeight);
}

/// The taps of a stretch of NV12 samples: of luma, the frame's columns; of chroma, its pairs.
struct SampleTaps {
    const int *lumaFirsts, *lumaSeconds;
    const std::uint16_t* lumaWeights;
    const int *chromaFirsts, *chromaSeconds;
    const std::uint16_t* chromaWeights;
};

[[gnu::always_inline]] inline void mixSamplesEach(const std::uint8_t* __restrict luma,
                                                  const std::uint8_t* __restrict chroma, SampleTaps taps,
                                                  std::size_t from, std::size_t to, std::uint8_t* __restrict lumaOut,
                                                  std::uint8_t* __restrict chromaOut) {
    for (std::size_t index = from; index < to; ++index) {
        lumaOut[index] = mixedSample(luma[taps.lumaFirsts[index]], luma[taps.lumaSeconds[index]],
                                     taps.lumaWeights[index], kLumaRounding);
        const std::ptrdiff_t first = std::ptrdiff_t{2} * taps.chromaFirsts[index];
        const std::ptrdiff_t second = std::ptrdiff_t{2} * taps.chromaSeconds[index];
        const unsigned weight = taps.chromaWeights[index];
        chromaOut[2 * index] = mixedSample(chroma[first], chroma[second], weight, kChromaRounding);
        chromaOut[2 * index + 1] = mixedSample(chroma[first + 1], chroma[second + 1], weight, kChromaRounding);
    }
}

// The vector loop mixes the samples as bytes. Each pair of weights sums to 256 and each is 1 to 255: a pixel of no
// weight of its second neighbour mixes its first with itself at 128 and 128. With the samples less 128 as signed
// bytes, each sum of two products then fits 16 bits exactly, and the sample mixed is the sum, rounded and shifted,
// again plus 128.

/// Two windows of sixteen bytes, one in each half, as signed bytes less 128.
[[gnu::target("avx2")]] __m256i windowsAt(const std::uint8_t* rows, const std::array<int, 2>& windows) {
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(rows + windows[1]),
                                              reinterpret_cast<const __m128i*>(rows + windows[0]));
    return _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(0x80)));
}

/// The pairs that `picks` pick of each half's window, mixed by `weights`: sixteen samples less 128, in 16 bits.
[[gnu::target("avx2")]] __m256i mixedPicks(__m256i windows, const std::uint8_t* picks, const std::uint8_t* weights,
                                           std::int16_t rounding) {
    const __m256i pairs = _mm256_shuffle_epi8(windows, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks)));
    const __m256i sums = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)), pairs);
    return _mm256_srai_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(rounding)), 8);
}

/// Samples less 128 in 16 bits as bytes, each half's first then the other's, within each half.
[[gnu::target("avx2")]] __m256i samplesOf(__m256i low, __m256i high) {
    return _mm256_xor_si256(_mm256_packs_epi16(low, high), _mm256_set1_epi8(static_cast<char>(0x80)));
}

/// The blocks from `blocks` on while the vector loop mixes them, each of sixteen pixels' luma and their Cb and Cr,
/// into rows from the first block's first pixel on; returns how many it mixed.
template <class Block>
[[gnu::target("avx2")]] std::size_t
mixSampleBlocksAvx2(const std::uint8_t* __restrict luma, const std::uint8_t* __restrict chroma, const Block* blocks,
                    std::size_t count, std::uint8_t* __restrict lumaOut, std::uint8_t* __restrict chromaOut) {
    constexpr auto kLuma = static_cast<std::int16_t>(kLumaRounding);
    constexpr auto kChroma = static_cast<std::int16_t>(kChromaRounding);
    std::size_t done = 0;
    for (; done < count && blocks[done].lumaWindows[0] >= 0; ++done) {
        const Block& block = blocks[done];
        // Eight pixels of luma in each half: their bytes in the low eight of each.
        const __m256i lumaSamples = samplesOf(
            mixedPicks(windowsAt(luma, block.lumaWindows), block.lumaPicks.data(), block.lumaWeights.data(), kLuma),
            _mm256_setzero_si256());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaOut + done * Block::kPixels),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(lumaSamples, 0b11'01'10'00)));
        // Cb and Cr of pixels 0 to 3 of each half, then of 4 to 7: in each half its eight pixels' in order.
        const __m256i windows = windowsAt(chroma, block.chromaWindows);
        const __m256i low = mixedPicks(windows, block.chromaPicks.data(), block.chromaWeights.data(), kChroma);
        const __m256i high =
            mixedPicks(windows, block.chromaPicks.data() + 32, block.chromaWeights.data() + 32, kChroma);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(chromaOut + 2 * done * Block::kPixels), samplesOf(low, high));
    }
    return done;
}

} // namespace

PlaneColumnMix::PlaneColumnMix(std::span<const Tap> taps, int offset, int frameWidth, PixelLoops loops)
    : offset_(offset), loops_(loops) {
    for (const Tap& tap : taps) {
        const int first = tap.first + offset;
        const int second = tap.second + offset;
        lumaFirsts_.push_back(first);
        lumaSeconds_.push_back(second);
        lumaWeights_.push_back(tap.weight);
        chromaFirsts_.push_back(first / 2);
        chromaSeconds_.push_back(second / 2);
        // Of the two neighbours in one pair, the pair itself.
        chromaWeights_.push_back(first / 2 == second / 2 ? 0 : tap.weight);
    }
    if (loops_ == PixelLoops::avx2) prepareBlocks(frameWidth);
}

namespace {

/// The pixels of a half of a block of the vector loop of samples, each half with windows of its own.
constexpr std::size_t kHalf = 8;

/// Where a half of a block picks its neighbours, and whether they lie within its windows of sixteen bytes.
struct HalfPlace {
    std::array<int, kHalf> lumaStarts, chromaStarts;
    int lumaWindow, chromaWindow;
    bool fits;
};

} // namespace

void PlaneColumnMix::prepareBlocks(int frameWidth) {
    constexpr int kWindowBytes = 16;
    const int chromaBytes = (frameWidth + 1) / 2 * 2;
    // Of each pixel, its first neighbour and whether its second is the next, or none.
    const auto placeOf = [&](std::size_t first) {
        HalfPlace place{};
        bool neighbours = true;
        // The last sample that a pixel's second neighbour reads, of luma and of chroma's pairs.
        int lumaLast = 0;
        int chromaLast = 0;
        for (std::size_t pixel = 0; pixel < kHalf; ++pixel) {
            const std::size_t index = std::min(first + pixel, width() - 1);
            const int lumaApart = lumaSeconds_[index] - lumaFirsts_[index];
            const int chromaApart = chromaSeconds_[index] - chromaFirsts_[index];
            neighbours = neighbours && lumaApart >= 0 && lumaApart <= 1 && chromaApart >= 0 && chromaApart <= 1;
            place.lumaStarts[pixel] = lumaFirsts_[index];
            place.chromaStarts[pixel] = chromaFirsts_[index];
            lumaLast = std::max(lumaLast, lumaSeconds_[index]);
            chromaLast = std::max(chromaLast, chromaSeconds_[index]);
        }
        const int lumaLowest = std::ranges::min(place.lumaStarts);
        const int chromaLowest = std::ranges::min(place.chromaStarts);
        // At the row's end, the window ends with it.
        place.lumaWindow = std::max(0, std::min(lumaLowest, frameWidth - kWindowBytes));
        place.chromaWindow = std::max(0, std::min(2 * chromaLowest, chromaBytes - kWindowBytes));
        place.fits =
            neighbours && lumaLast - place.lumaWindow < kWindowBytes && place.lumaWindow + kWindowBytes <= frameWidth &&
            2 * chromaLast + 1 - place.chromaWindow < kWindowBytes && place.chromaWindow + kWindowBytes <= chromaBytes;
        return place;
    };
    // A pair of weights for the vector loop, of its second neighbour; at none, the first mixed with itself.
    const auto weightsOf = [](unsigned weight) {
        return weight == 0
                   ? std::pair<std::uint8_t, std::uint8_t>(kWholeWeight / 2, kWholeWeight / 2)
                   : std::pair(static_cast<std::uint8_t>(kWholeWeight - weight), static_cast<std::uint8_t>(weight));
    };
    // The last block, if the row ends within it, mixes its last pixel again where the row rounded up goes on.
    blocks_.resize((width() + Block::kPixels - 1) / Block::kPixels);
    for (std::size_t at = 0; at < blocks_.size(); ++at) {
        const std::array<HalfPlace, 2> halves = {placeOf(at * Block::kPixels), placeOf(at * Block::kPixels + kHalf)};
        if (!halves[0].fits || !halves[1].fits) continue;
        Block& block = blocks_[at];
        for (std::size_t half = 0; half < 2; ++half) {
            const HalfPlace& place = halves[half];
            block.lumaWindows[half] = place.lumaWindow;
            block.chromaWindows[half] = place.chromaWindow;
            for (std::size_t pixel = 0; pixel < kHalf; ++pixel) {
                const std::size_t index = std::min(at * Block::kPixels + half * kHalf + pixel, width() - 1);
                // One neighbour is the pair's first alone, whatever its weight.
                const unsigned lumaWeight = lumaSeconds_[index] == lumaFirsts_[index] ? 0 : lumaWeights_[index];
                const auto lumaAt = static_cast<std::uint8_t>(place.lumaStarts[pixel] - place.lumaWindow);
                const std::size_t lumaByte = 16 * half + 2 * pixel;
                block.lumaPicks[lumaByte] = lumaAt;
                block.lumaPicks[lumaByte + 1] = lumaWeight == 0 ? lumaAt : lumaAt + 1;
                std::tie(block.lumaWeights[lumaByte], block.lumaWeights[lumaByte + 1]) = weightsOf(lumaWeight);
                // Pixels 0 to 3 of each half in the first 32 bytes, 4 to 7 in the next.
                const unsigned chromaWeight = chromaWeights_[index];
                const auto chromaAt = static_cast<std::uint8_t>(2 * place.chromaStarts[pixel] - place.chromaWindow);
                const std::size_t chromaByte = 32 * (pixel / 4) + 16 * half + 4 * (pixel % 4);
                for (const std::uint8_t sample : {0, 1}) {
                    const std::size_t at2 = chromaByte + 2 * sample;
                    block.chromaPicks[at2] = chromaAt + sample;
                    block.chromaPicks[at2 + 1] = chromaAt + sample + (chromaWeight == 0 ? 0 : 2);
                    std::tie(block.chromaWeights[at2], block.chromaWeights[at2 + 1]) = weightsOf(chromaWeight);
                }
            }
        }
    }
}

void PlaneColumnMix::mix(const std::uint8_t* luma, const std::uint8_t* chroma, std::size_t from, std::size_t to,
                         std::uint8_t* lumaOut, std::uint8_t* chromaOut) const {
    const SampleTaps taps{lumaFirsts_.data(),   lumaSeconds_.data(),   lumaWeights_.data(),
                          chromaFirsts_.data(), chromaSeconds_.data(), chromaWeights_.data()};
    const auto mixOneByOne = [&](std::size_t start, std::size_t end) {
        if (start < end) runBuildOf<mixSamplesEach>(loops_, luma, chroma, taps, start, end, lumaOut, chromaOut);
    };
    std::size_t done = from;
    // The blocks that hold any of those pixels, whole where the vector loop mixes them, a run of them at a time;
    // the pixels asked for of the others one by one.
    const std::size_t last = std::min((to + Block::kPixels - 1) / Block::kPixels, blocks_.size());
    for (std::size_t block = from / Block::kPixels; block < last;) {
        const std::size_t first = block * Block::kPixels;
        const std::size_t mixed = mixSampleBlocksAvx2(luma, chroma, blocks_.data() + block, last - block,
                                                      lumaOut + first, chromaOut + 2 * first);
        block += mixed;
        if (mixed == 0) {
            mixOneByOne(std::max(from, first), std::min(to, first + Block::kPixels));
            ++block;
        }
        done = std::max(from, block * Block::kPixels);
    }
    mixOneByOne(done, to);
}

const PlaneColumnMix::Read& PlaneColumnMix::read(std::size_t from, std::size_t to) const {
    if (lastRead_.from == from && lastRead_.to == to) return lastRead_.read;
    lastRead_.from = from;
    lastRead_.to = to;
    Read& read = lastRead_.read;
    if (from >= to) {
        read = {{0, 0}, {0, 0}};
        return read;
    }
    read = {{lumaFirsts_[from], lumaFirsts_[from] + 1}, {2 * chromaFirsts_[from], 2 * chromaFirsts_[from] + 2}};
    const auto cover = [](std::pair<int, int>& bytes, int start, int end) {
        bytes = {std::min(bytes.first, start), std::max(bytes.second, end)};
    };
    // Of the blocks that `mix` mixes whole, their windows; of the pixels mixed one by one, their neighbours.
    const auto vectored = [this](std::size_t block) {
        return block < blocks_.size() && blocks_[block].lumaWindows[0] >= 0;
    };
    for (std::size_t block = from / Block::kPixels; block * Block::kPixels < to; ++block) {
        if (!vectored(block)) continue;
        for (const std::size_t half : {0, 1}) {
            cover(read.luma, blocks_[block].lumaWindows[half], blocks_[block].lumaWindows[half] + 16);
            cover(read.chroma, blocks_[block].chromaWindows[half], blocks_[block].chromaWindows[half] + 16);
        }
    }
    for (std::size_t index = from; index < to; ++index) {
        if (vectored(index / Block::kPixels)) continue;
        cover(read.luma, std::min(lumaFirsts_[index], lumaSeconds_[index]),
              std::max(lumaFirsts_[index], lumaSeconds_[index]) + 1);
        cover(read.chroma, 2 * std::min(chromaFirsts_[index], chromaSeconds_[index]),
              2 * std::max(chromaFirsts_[index], chromaSeconds_[index]) + 2);
    }
    return read;
}

} // namespace zv
