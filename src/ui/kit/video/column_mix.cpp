// The compiler's own vectorising of the plain loop gathers each neighbour alone and multiplies in 32 bits. Every
// channel's sum, at most 255 × 256, fits 16 bits: the vector loop reads each pair of neighbours as one 64-bit word
// and mixes four pixels in each 256-bit multiply.

#include "ui/kit/video/column_mix.h"

#include "ui/kit/video/cloned_for_avx2.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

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

} // namespace zv
