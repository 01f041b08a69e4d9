#include "ui/kit/design/pixel_loops.h"
#include "ui/kit/video/column_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <span>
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

/// The row that `taps` stretch `pixels` to, by the loops of `loops`.
std::vector<QRgb> mixed(std::span<const Tap> taps, const std::vector<QRgb>& pixels, PixelLoops loops) {
    const ColumnMix mix(taps, static_cast<int>(pixels.size()), loops);
    std::vector<QRgb> out(mix.width());
    mix.mix(pixels.data(), out.data());
    return out;
}

/// The builds of the loops that this processor can run.
std::vector<PixelLoops> buildsHere() {
    if (hasAvx2()) return {PixelLoops::plain, PixelLoops::avx2};
    return {PixelLoops::plain};
}

// AVX2's vector loop gives what the plain one does for every two levels at every weight, whether it picks the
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
                ASSERT_EQ(mixed(taps, row.pixels, PixelLoops::avx2), mixed(taps, row.pixels, PixelLoops::plain))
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
        for (std::size_t pixel = 0; pixel < c.taps.size(); ++pixel) {
            const auto [first, second, weight] = c.taps[pixel];
            QRgb expected = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                expected |=
                    ((pixels[first] >> shift & 0xFF) * (256 - weight) + (pixels[second] >> shift & 0xFF) * weight) / 256
                    << shift;
            }
            for (const PixelLoops loops : buildsHere()) {
                EXPECT_EQ(mixed(c.taps, pixels, loops)[pixel], expected) << c.what << pixel << static_cast<int>(loops);
            }
        }
    }
    for (std::size_t width = 1; width <= 20; ++width) {
        std::vector<Tap> taps;
        for (std::size_t pixel = 0; pixel < width; ++pixel) {
            const int first = static_cast<int>(pixel * 3);
            taps.push_back({first, first + 1, static_cast<std::uint16_t>(pixel * 13)});
        }
        for (const PixelLoops loops : buildsHere()) {
            EXPECT_EQ(mixed(taps, pixels, loops), mixed(taps, pixels, PixelLoops::plain)) << width;
        }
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

/// Parts of a row of `width` pixels, from and up to: the whole, each end, parts that begin and end within a block of
/// the vector loop or on its bounds, and none.
std::vector<std::pair<std::size_t, std::size_t>> partsOf(std::size_t width) {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    for (const auto [from, to] : {std::pair(std::size_t{0}, width), std::pair(std::size_t{0}, std::size_t{1}),
                                  std::pair(width - 1, width), std::pair(std::size_t{1}, width - 1),
                                  std::pair(width / 3, width / 2 + 1), std::pair(std::size_t{3}, std::size_t{11}),
                                  std::pair(std::size_t{8}, std::size_t{16}), std::pair(width / 2, width / 2)}) {
        if (from <= to && to <= width) parts.emplace_back(from, to);
    }
    return parts;
}

// The taps of every stretch between rows of up to 90 pixels, whole or of a part, straight or mirrored, are mixed by
// each build of the loops as the plain loop mixes them, for the whole row and for any pixels of it alone: each
// block's neighbours span up to and past the window, and a part may begin and end within a block. Mixed into the
// part's own pixels alone, nothing beside them is written. Each row is exactly its pixels, so that a sanitizer sees a
// vector read past its end.
TEST(ColumnMix, MixesTheTapsOfEveryStretchAsThePlainLoopDoes) {
    constexpr QRgb kUntouched = 0xDEADBEEF;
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
                    const std::vector<QRgb> whole = mixed(taps, pixels, PixelLoops::plain);
                    for (const PixelLoops loops : buildsHere()) {
                        const ColumnMix mix(taps, source, loops);
                        for (const auto [from, to] : partsOf(taps.size())) {
                            std::vector<QRgb> out(taps.size(), kUntouched);
                            mix.mix(pixels.data(), out.data(), from, to);
                            const auto part = [from, to](const std::vector<QRgb>& row) {
                                return std::vector(row.begin() + static_cast<std::ptrdiff_t>(from),
                                                   row.begin() + static_cast<std::ptrdiff_t>(to));
                            };
                            ASSERT_EQ(part(out), part(whole))
                                << source << " to " << target << " from " << start << (mirrored ? ", mirrored" : "")
                                << (loops == PixelLoops::avx2 ? ", AVX2's loops" : ", plain loops") << ", pixels "
                                << from << " up to " << to;
                            // Into the part's own pixels, with one on either side that is not its own.
                            std::vector<QRgb> into(to - from + 2, kUntouched);
                            mix.mixInto(pixels.data(), into.data() + 1, from, to);
                            ASSERT_EQ(std::vector(into.begin() + 1, into.end() - 1), part(whole))
                                << source << " to " << target << " into the part alone, from " << start
                                << (mirrored ? ", mirrored" : "")
                                << (loops == PixelLoops::avx2 ? ", AVX2's loops" : ", plain loops") << ", pixels "
                                << from << " up to " << to;
                            ASSERT_EQ(into.front(), kUntouched);
                            ASSERT_EQ(into.back(), kUntouched);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace zv
