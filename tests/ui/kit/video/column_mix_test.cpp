#include "ui/kit/video/column_mix.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zv {
namespace {

/// Pairs of pixels whose channels hold every pair of levels once: pair k's first pixel and second pixel.
std::vector<QRgb> everyPairOfLevels() {
    std::vector<QRgb> pixels;
    for (unsigned pair = 0; pair < 65536 / 4; ++pair) {
        QRgb first = 0;
        QRgb second = 0;
        for (unsigned channel = 0; channel < 4; ++channel) {
            const unsigned levels = pair * 4 + channel;
            first |= (levels & 0xFF) << channel * 8;
            second |= (levels >> 8) << channel * 8;
        }
        pixels.push_back(first);
        pixels.push_back(second);
    }
    return pixels;
}

std::vector<QRgb> mixedBoth(const ColumnMix& mix, const std::vector<QRgb>& pixels, bool plain) {
    std::vector<QRgb> out(mix.width());
    plain ? mix.mixPlain(pixels.data(), out.data()) : mix.mix(pixels.data(), out.data());
    return out;
}

// The vector loop gives what the plain one does for every two levels at every weight, and where a pixel has one
// neighbour, at either edge.
TEST(ColumnMix, MixesEveryPairOfLevelsAtEveryWeightAsThePlainLoopDoes) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has only the plain loop";
    const std::vector<QRgb> pixels = everyPairOfLevels();
    const int last = static_cast<int>(pixels.size()) - 1;
    for (unsigned weight = 0; weight < 256; ++weight) {
        std::vector<Tap> taps;
        for (int first = 0; first < last; first += 2) taps.push_back({first, first + 1, std::uint16_t(weight)});
        taps.push_back({last, last, 0});
        for (const bool mirrored : {false, true}) {
            if (mirrored) std::ranges::reverse(taps);
            const ColumnMix mix(taps);
            ASSERT_EQ(mixedBoth(mix, pixels, false), mixedBoth(mix, pixels, true)) << weight << mirrored;
        }
    }
}

// Taps that are not two neighbours in a row, and rows of every length around the vector's, are mixed the same way.
TEST(ColumnMix, MixesAnyTapsAndAnyWidthAsThePlainLoopDoes) {
    std::vector<QRgb> pixels(64);
    std::iota(pixels.begin(), pixels.end(), 0x7F3A1C05U);
    for (QRgb& pixel : pixels) pixel *= 2654435761U;
    const struct {
        const char* what;
        std::vector<Tap> taps;
    } cases[] = {
        {"one pixel", {{0, 0, 0}}},
        {"apart", {{3, 9, 100}, {4, 5, 7}, {1, 2, 255}}},
        {"backwards", {{5, 4, 30}, {6, 7, 200}}},
    };
    for (const auto& c : cases) {
        const ColumnMix mix(c.taps);
        for (std::size_t pixel = 0; pixel < c.taps.size(); ++pixel) {
            const auto [first, second, weight] = c.taps[pixel];
            QRgb expected = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                expected |=
                    ((pixels[first] >> shift & 0xFF) * (256 - weight) + (pixels[second] >> shift & 0xFF) * weight) / 256
                    << shift;
            }
            EXPECT_EQ(mixedBoth(mix, pixels, false)[pixel], expected) << c.what << pixel;
        }
    }
    for (std::size_t width = 1; width <= 20; ++width) {
        std::vector<Tap> taps;
        for (std::size_t pixel = 0; pixel < width; ++pixel) {
            const int first = static_cast<int>(pixel * 3);
            taps.push_back({first, first + 1, static_cast<std::uint16_t>(pixel * 13)});
        }
        const ColumnMix mix(taps);
        EXPECT_EQ(mixedBoth(mix, pixels, false), mixedBoth(mix, pixels, true)) << width;
    }
}

} // namespace
} // namespace zv
