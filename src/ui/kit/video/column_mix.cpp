// The compiler's own vectorising of the plain loop gathers each neighbour alone and multiplies in 32 bits. Every
// channel's sum, at most 255 × 256, fits 16 bits: the vector loop reads each pair of neighbours as one 64-bit word
// and mixes four pixels in each 256-bit multiply.

#include "ui/kit/video/column_mix.h"

#include <immintrin.h>

#include <cstring>

namespace zv {
namespace {

constexpr unsigned kWholeWeight = 256;
constexpr std::size_t kChannels = 4;

unsigned mixed(QRgb first, QRgb second, unsigned weight) {
    const unsigned rest = kWholeWeight - weight;
    QRgb pixel = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        pixel |= ((first >> shift & 0xFF) * rest + (second >> shift & 0xFF) * weight) / kWholeWeight << shift;
    }
    return pixel;
}

[[gnu::target_clones("avx2", "default")]] void mixEach(const QRgb* __restrict pixels, const int* __restrict firsts,
                                                       const int* __restrict seconds,
                                                       const std::uint16_t* __restrict weights, std::size_t count,
                                                       QRgb* __restrict out) {
    for (std::size_t index = 0; index < count; ++index) {
        out[index] = mixed(pixels[firsts[index]], pixels[seconds[index]], weights[index]);
    }
}

__m128i pairsAt(const QRgb* pixels, const int* pairs) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, pixels + pairs[0], sizeof first);
    std::memcpy(&second, pixels + pairs[1], sizeof second);
    return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

/// Four pixels, each from the pair that begins at its `pairs`, as 16-bit channels.
[[gnu::target("avx2")]] __m256i mixFour(const QRgb* pixels, const int* pairs, const std::uint16_t* weights) {
    const __m256i words = _mm256_setr_m128i(pairsAt(pixels, pairs), pairsAt(pixels, pairs + 2));
    // Within each half: the first neighbours of its two pixels, then their second ones.
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, 0, 1, 2, 3, 8, 9, 10,
                                           11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i sorted = _mm256_shuffle_epi8(words, order);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i firsts = _mm256_unpacklo_epi8(sorted, zero);
    const __m256i seconds = _mm256_unpackhi_epi8(sorted, zero);
    const __m256i weight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(kWholeWeight), weight);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(firsts, rest), _mm256_mullo_epi16(seconds, weight));
    return _mm256_srli_epi16(sum, 8);
}

[[gnu::target("avx2")]] void mixPairsAvx2(const QRgb* __restrict pixels, const int* __restrict pairs,
                                          const std::uint16_t* __restrict weights, std::size_t count,
                                          QRgb* __restrict out) {
    std::size_t index = 0;
    for (; index + 8 <= count; index += 8) {
        const __m256i low = mixFour(pixels, pairs + index, weights + index * kChannels);
        const __m256i high = mixFour(pixels, pairs + index + 4, weights + (index + 4) * kChannels);
        // Packing works within halves: pixels 0, 1, 4, 5, then 2, 3, 6, 7.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0b11'01'10'00);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + index), packed);
    }
    for (; index < count; ++index) {
        out[index] = mixed(pixels[pairs[index]], pixels[pairs[index] + 1], weights[index * kChannels]);
    }
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace

ColumnMix::ColumnMix(std::span<const Tap> taps) {
    firsts_.reserve(taps.size());
    seconds_.reserve(taps.size());
    weights_.reserve(taps.size());
    pairs_.reserve(taps.size());
    channelWeights_.reserve(taps.size() * kChannels);
    int next = taps.front().first;
    for (const Tap& tap : taps) {
        oneToOne_ = oneToOne_ && tap.first == next++ && tap.weight == 0;
        firsts_.push_back(tap.first);
        seconds_.push_back(tap.second);
        weights_.push_back(tap.weight);
        // A pixel of one neighbour is the second of the pair before it, at full weight.
        const bool neighbours = tap.second == tap.first + 1;
        const bool alone = tap.second == tap.first && tap.first > 0;
        if (!neighbours && !alone) continue;
        pairs_.push_back(neighbours ? tap.first : tap.first - 1);
        channelWeights_.insert(channelWeights_.end(), kChannels, neighbours ? tap.weight : kWholeWeight);
    }
    if (pairs_.size() != taps.size()) {
        pairs_.clear();
        channelWeights_.clear();
    }
}

void ColumnMix::mix(const QRgb* pixels, QRgb* out) const {
    if (!hasAvx2() || pairs_.empty()) return mixPlain(pixels, out);
    mixPairsAvx2(pixels, pairs_.data(), channelWeights_.data(), pairs_.size(), out);
}

void ColumnMix::mixPlain(const QRgb* pixels, QRgb* out) const {
    mixEach(pixels, firsts_.data(), seconds_.data(), weights_.data(), firsts_.size(), out);
}

} // namespace zv
