#include "ui/kit/design/pixel_loops.h"
#include "ui/kit/video/column_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <span>
#include <string>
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

/// The taps of a stretch of the part of a row of `source` pixels from `start` on, `length` of it (fractions of the
/// row), to `target` pixels.
std::vector<Tap> tapsOfAStretch(int source, int target, double start, double length) {
    std::vector<Tap> taps;
    for (int index = 0; index < target; ++index) {
        const double position = std::clamp((start + (index + 0.5) * length / target) * source - 0.5, 0.0, source - 1.0);
        const auto [first, weight] = std::div(qRound(position * 256), 256);
        taps.push_back({first, std::min(first + 1, source - 1), static_cast<std::uint16_t>(weight)});
    }
    return taps;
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
                std::vector<Tap> taps = tapsOfAStretch(source, target, start, length);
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

/// A sample mixed as the stretch in the planes mixes it: (first × (256 − weight) + second × weight + rounding) ÷ 256.
std::uint8_t mixedSample(std::uint8_t first, std::uint8_t second, unsigned weight, unsigned rounding) {
    return static_cast<std::uint8_t>((first * (256 - weight) + second * weight + rounding) / 256);
}

// Rows of NV12 samples are stretched by the taps of every stretch between rows of up to 70 pixels, whole or of a part,
// straight or mirrored, in a frame that begins where the picture does or a pixel or two before it: each pixel's luma
// from its two neighbours, rounded down, and its Cb and Cr from the pairs that they lie in, rounded to the nearest,
// by either build of the loops. Each row of the frame is exactly its samples, so that a sanitizer sees a vector read
// past its end, and the bytes that the mix says it reads are all that it reads: with every other byte changed, it
// mixes the same pixels.
TEST(PlaneColumnMix, StretchesTheSamplesOfEveryStretchAsEachPixelsNeighboursMixed) {
    constexpr std::uint8_t kUntouched = 0xA5;
    std::uint32_t noise = 7;
    const auto next = [&noise] { return static_cast<std::uint8_t>((noise *= 69069) >> 24); };
    for (int source = 1; source <= 70; ++source) {
        for (const int offset : {0, 1, 2}) {
            const int frameWidth = source + offset + offset % 2;
            std::vector<std::uint8_t> luma(frameWidth);
            std::vector<std::uint8_t> chroma(static_cast<std::size_t>(frameWidth + 1) / 2 * 2);
            std::ranges::generate(luma, next);
            std::ranges::generate(chroma, next);
            for (int target = 1; target <= 70; ++target) {
                for (const auto [start, length] : {std::pair(0.0, 1.0), std::pair(0.3, 0.45)}) {
                    std::vector<Tap> taps = tapsOfAStretch(source, target, start, length);
                    for (const bool mirrored : {false, true}) {
                        if (mirrored) std::ranges::reverse(taps);
                        for (const PixelLoops loops : buildsHere()) {
                            const PlaneColumnMix mix(taps, offset, frameWidth, loops);
                            const std::size_t rounded = (taps.size() + PlaneColumnMix::kBlock - 1) /
                                                        PlaneColumnMix::kBlock * PlaneColumnMix::kBlock;
                            for (const auto [from, to] : partsOf(taps.size())) {
                                const std::string what =
                                    std::to_string(source) + " to " + std::to_string(target) + " from " +
                                    std::to_string(start) + ", offset " + std::to_string(offset) +
                                    (mirrored ? ", mirrored" : "") +
                                    (loops == PixelLoops::avx2 ? ", AVX2's loops" : ", plain loops") + ", pixels " +
                                    std::to_string(from) + " up to " + std::to_string(to);
                                std::vector<std::uint8_t> lumaOut(rounded, kUntouched);
                                std::vector<std::uint8_t> chromaOut(2 * rounded, kUntouched);
                                mix.mix(luma.data(), chroma.data(), from, to, lumaOut.data(), chromaOut.data());
                                for (std::size_t pixel = from; pixel < to; ++pixel) {
                                    const Tap& tap = taps[pixel];
                                    const int first = tap.first + offset;
                                    const int second = tap.second + offset;
                                    ASSERT_EQ(lumaOut[pixel], mixedSample(luma[first], luma[second], tap.weight, 0))
                                        << what << ", luma of " << pixel;
                                    const unsigned weight = first / 2 == second / 2 ? 0 : tap.weight;
                                    for (const int sample : {0, 1}) {
                                        ASSERT_EQ(chromaOut[2 * pixel + sample],
                                                  mixedSample(chroma[first / 2 * 2 + sample],
                                                              chroma[second / 2 * 2 + sample], weight, 128))
                                            << what << (sample == 0 ? ", Cb of " : ", Cr of ") << pixel;
                                    }
                                }
                                // Only the bytes read kept.
                                const PlaneColumnMix::Read read = mix.read(from, to);
                                std::vector<std::uint8_t> lumaRead(luma.size(), kUntouched);
                                std::vector<std::uint8_t> chromaRead(chroma.size(), kUntouched);
                                ASSERT_LE(read.luma.second, static_cast<int>(luma.size())) << what;
                                ASSERT_LE(read.chroma.second, static_cast<int>(chroma.size())) << what;
                                std::copy(luma.begin() + read.luma.first, luma.begin() + read.luma.second,
                                          lumaRead.begin() + read.luma.first);
                                std::copy(chroma.begin() + read.chroma.first, chroma.begin() + read.chroma.second,
                                          chromaRead.begin() + read.chroma.first);
                                std::vector<std::uint8_t> lumaAgain(rounded, kUntouched);
                                std::vector<std::uint8_t> chromaAgain(2 * rounded, kUntouched);
                                mix.mix(lumaRead.data(), chromaRead.data(), from, to, lumaAgain.data(),
                                        chromaAgain.data());
                                const auto part = [](const std::vector<std::uint8_t>& row, std::size_t a,
                                                     std::size_t b) {
                                    return std::vector(row.begin() + a, row.begin() + b);
                                };
                                ASSERT_EQ(part(lumaAgain, from, to), part(lumaOut, from, to)) << what << ", luma read";
                                ASSERT_EQ(part(chromaAgain, 2 * from, 2 * to), part(chromaOut, 2 * from, 2 * to))
                                    << what << ", chroma read";
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace zv
