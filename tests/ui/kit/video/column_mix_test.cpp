#include "ui/kit/video/column_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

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

/// Pixels whose channels, each on its own, hold every pair of levels once as two neighbours: a sequence in which
/// every pair of levels follows once, with its first level again at its end.
std::vector<QRgb> everyPairOfLevelsInARow() {
    std::vector<unsigned> levels;
    std::array<unsigned, 3> word = {};
    // Every pair of levels is a rotation of a word of one or two levels that is least among its rotations.
    const std::function<void(int, int)> words = [&](int length, int period) {
        if (length > 2) {
            if (2 % period == 0) levels.insert(levels.end(), word.begin() + 1, word.begin() + 1 + period);
            return;
        }
        word[length] = word[length - period];
        words(length + 1, period);
        for (word[length] = word[length - period] + 1; word[length] < 256; ++word[length]) words(length + 1, length);
    };
    words(1, 1);
    levels.push_back(levels.front());
    std::vector<QRgb> pixels(levels.size());
    for (std::size_t index = 0; index < pixels.size(); ++index) {
        for (unsigned channel = 0; channel < 4; ++channel) {
            pixels[index] |= levels[(index + channel * 16411) % (levels.size() - 1)] << channel * 8;
        }
    }
    return pixels;
}

std::vector<QRgb> mixedBoth(const ColumnMix& mix, const std::vector<QRgb>& pixels, bool plain) {
    std::vector<QRgb> out(mix.width());
    plain ? mix.mixPlain(pixels.data(), out.data()) : mix.mix(pixels.data(), out.data());
    return out;
}

// The vector loop gives what the plain one does for every two levels at every weight, whether it picks the
// neighbours from a window of the row (a picture shown at about its size) or reads each pair (one shown much
// smaller), and where a pixel has one neighbour, at either edge.
TEST(ColumnMix, MixesEveryPairOfLevelsAtEveryWeightAsThePlainLoopDoes) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has only the plain loop";
    const struct {
        const char* what;
        std::vector<QRgb> pixels;
        int step;
    } rows[] = {{"neighbours in a row", everyPairOfLevelsInARow(), 1}, {"pairs apart", everyPairOfLevels(), 2}};
    for (const auto& row : rows) {
        const int last = static_cast<int>(row.pixels.size()) - 1;
        ASSERT_EQ(row.pixels.size(), row.step == 1 ? 65537 : 32768) << row.what;
        for (unsigned weight = 0; weight < 256; ++weight) {
            std::vector<Tap> taps;
            for (int first = 0; first < last; first += row.step) {
                taps.push_back({first, first + 1, static_cast<std::uint16_t>(weight)});
            }
            taps.push_back({last, last, 0});
            for (const bool mirrored : {false, true}) {
                if (mirrored) std::ranges::reverse(taps);
                const ColumnMix mix(taps, last + 1);
                ASSERT_EQ(mixedBoth(mix, row.pixels, false), mixedBoth(mix, row.pixels, true))
                    << row.what << ", weight " << weight << (mirrored ? ", mirrored" : "");
            }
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
        const ColumnMix mix(c.taps, static_cast<int>(pixels.size()));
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
        const ColumnMix mix(taps, static_cast<int>(pixels.size()));
        EXPECT_EQ(mixedBoth(mix, pixels, false), mixedBoth(mix, pixels, true)) << width;
    }
}

// What the pixels from one place up to another read of the source row: the least and the greatest of their taps'
// neighbours, whichever way round a tap lies. Of no pixels, wherever they would begin, nothing: the first past the
// last.
TEST(ColumnMix, ReadsTheNeighboursOfThePixelsAskedForAndNothingForNone) {
    const std::vector<Tap> taps = {{3, 9, 100}, {4, 5, 7}, {1, 2, 255}, {5, 4, 30}, {6, 7, 0}};
    const ColumnMix mix(taps, 16);
    const struct {
        std::size_t from, to;
        int first, last;
    } cases[] = {{0, 1, 3, 9}, {1, 3, 1, 5}, {1, 2, 4, 5}, {3, 4, 4, 5}, {3, 5, 4, 7}, {0, 5, 1, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(mix.read(c.from, c.to), std::pair(c.first, c.last)) << c.from << " up to " << c.to;
    }
    for (std::size_t at = 0; at <= mix.width(); ++at) {
        const auto [first, last] = mix.read(at, at);
        EXPECT_GT(first, last) << "none at " << at;
    }
}

// The taps of every stretch between rows of up to 90 pixels, whole or of a part, straight or mirrored, are mixed as
// the plain loop mixes them: each block's neighbours span up to and past the window. Each row is exactly its pixels,
// so that a sanitizer sees a vector read past its end.
TEST(ColumnMix, MixesTheTapsOfEveryStretchAsThePlainLoopDoes) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has only the plain loop";
    std::uint32_t noise = 1;
    const auto next = [&noise] { return noise *= 69069; };
    for (int source = 1; source <= 90; ++source) {
        std::vector<QRgb> pixels(source);
        std::ranges::generate(pixels, next);
        for (int target = 1; target <= 90; ++target) {
            for (const auto [start, length] : {std::pair(0.0, 1.0), std::pair(0.3, 0.45), std::pair(0.7, 0.3)}) {
                std::vector<Tap> taps;
                for (int index = 0; index < target; ++index) {
                    const double position =
                        std::clamp((start + (index + 0.5) * length / target) * source - 0.5, 0.0, source - 1.0);
                    const auto [first, weight] = std::div(qRound(position * 256), 256);
                    taps.push_back({first, std::min(first + 1, source - 1), static_cast<std::uint16_t>(weight)});
                }
                for (const bool mirrored : {false, true}) {
                    if (mirrored) std::ranges::reverse(taps);
                    const ColumnMix mix(taps, source);
                    ASSERT_EQ(mixedBoth(mix, pixels, false), mixedBoth(mix, pixels, true))
                        << source << " to " << target << " from " << start << (mirrored ? ", mirrored" : "");
                }
            }
        }
    }
}

} // namespace
} // namespace zv
