#include "ui/kit/video/video_views.h"

#include "support/basics/temp_folder.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/video/pictures.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"
#include "ui/kit/design/pixel_loops.h"
#include "ui/kit/video/colour_conversion.h"
#include "ui/kit/video/column_mix.h"
#include "ui/kit/video/face_focus.h"
#include "ui/kit/video/stretch.h"
#include "ui/kit/video/video_window.h"

#include <QBackingStore>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <QTransform>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <libyuv/planar_functions.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace zv {
namespace {

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kClear = 0;

/// Twice as wide as high: red, green and blue from left to right, with white in the lower right.
ZVVFramePtr stripes(int rotation = 0) {
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 100, kRed);
    painter.fillRect(50, 0, 100, 100, kGreen);
    painter.fillRect(150, 0, 50, 50, kBlue);
    painter.fillRect(150, 50, 50, 50, kWhite);
    return test::frameOf(image, rotation);
}

ZVVBusPtr liveBus() {
    auto bus = std::make_shared<ZVVFrameBus>();
    bus->setState(ZVVState::live);
    bus->publish(stripes());
    return bus;
}

TEST(VideoRenderer, PlacesThePicture) {
    const struct {
        const char* what;
        int rotation;
        VideoPlacement placement;
        bool covers;
        std::array<QRgb, 4> leftTopRightBottom;
    } cases[] = {
        {"fitted", 0, {}, false, {kRed, kClear, kBlue, kClear}},
        {"mirrored", 0, {.mirrored = true}, false, {kBlue, kClear, kRed, kClear}},
        {"filled", 0, {.fill = true}, true, {kGreen, kGreen, kGreen, kGreen}},
        {"focused", 0, {.fill = true, .focus = {0, 0}}, true, {kRed, kGreen, kGreen, kGreen}},
        {"both", 0, {.mirrored = true, .fill = true, .focus = {0, 0}}, true, {kGreen, kRed, kRed, kRed}},
        {"turned", 90, {}, false, {kClear, kRed, kClear, kBlue}},
        {"turned back", -90, {.fill = true, .focus = {0.5, 1}}, true, {kGreen, kGreen, kGreen, kRed}},
        {"cropped", 0, {.crop = {0.75, 0, 0.25, 1}}, false, {kClear, kBlue, kClear, kWhite}},
    };
    ZVVRenderer renderer;
    QImage target(80, 80, ZVVRenderer::kTargetFormat);
    for (const auto& c : cases) {
        EXPECT_EQ(renderer.draw(*stripes(c.rotation), target, c.placement), c.covers) << c.what;
        const std::array edges = {target.pixel(3, 34), target.pixel(46, 3), target.pixel(76, 34), target.pixel(46, 76)};
        EXPECT_EQ(edges, c.leftTopRightBottom) << c.what;
    }
}

// Around a picture that lies where it did, what the caller keeps there stays; anywhere else it is cleared.
TEST(VideoRenderer, KeepsWhatIsAroundAPictureThatLiesWhereItDid) {
    ZVVRenderer renderer;
    QImage target(80, 80, ZVVRenderer::kTargetFormat);
    renderer.draw(*stripes(), target, {});
    const QRect shown = renderer.drawn();
    EXPECT_EQ(shown, QRect(0, 20, 80, 40));
    for (const QRect& elsewhere : {shown, shown.adjusted(0, 1, 0, 0)}) {
        target.fill(kWhite);
        renderer.draw(*stripes(), target, {}, elsewhere);
        EXPECT_EQ(target.pixel(40, 5), elsewhere == shown ? kWhite : kClear);
        EXPECT_EQ(target.pixel(3, 34), kRed);
    }
}

TEST(VideoRenderer, ConvertsColoursByBt709) {
    using enum PixelFormat;
    const struct {
        PixelFormat format;
        std::uint8_t y, cb, cr;
        QRgb expected;
    } cases[] = {
        {nv12Video, 16, 128, 128, 0x000000}, {nv12Video, 235, 128, 128, 0xFFFFFF}, {nv12Video, 63, 102, 240, 0xFF0000},
        {nv12Video, 173, 42, 26, 0x00FF00},  {nv12Video, 28, 212, 120, 0x0000BF},  {nv12Video, 255, 255, 255, 0xFFB8FF},
        {nv12Full, 0, 128, 128, 0x000000},   {nv12Full, 128, 160, 100, 0x5487BB},
    };
    for (const auto& c : cases) {
        const auto buffer = std::make_shared<PixelBuffer>(c.format, 35, 1);
        std::fill_n(buffer->row(0, 0), 35, c.y);
        for (int x = 0; x < 36; ++x) buffer->row(1, 0)[x] = x % 2 ? c.cr : c.cb;
        QImage target(35, 1, ZVVRenderer::kTargetFormat);
        ZVVRenderer().draw(ZVVFrame(buffer, 0, 0, 0), target, {});
        for (const int x : {0, 34}) {
            for (const int shift : {16, 8, 0}) {
                EXPECT_NEAR(target.pixel(x, 0) >> shift & 0xFF, c.expected >> shift & 0xFF, 1)
                    << std::hex << c.expected;
            }
        }
    }
}

// AVX2's loops colour every luma with every pair of chroma, in both ranges, as the plain loops do: each chroma row
// holds one Cb with every Cr, each sample of it shared by four luma pixels, which go through every luma in 64 frames.
TEST(VideoRenderer, ConvertsEveryColourAsThePlainLoopDoes) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has only the plain loop";
    constexpr int kSide = 512;
    for (const PixelFormat format : {PixelFormat::nv12Video, PixelFormat::nv12Full}) {
        PixelBuffer buffer(format, kSide, kSide);
        for (int row = 0; row < kSide / 2; ++row) {
            for (int sample = 0; sample < kSide / 2; ++sample) {
                buffer.row(1, row)[2 * sample] = static_cast<std::uint8_t>(row);
                buffer.row(1, row)[2 * sample + 1] = static_cast<std::uint8_t>(sample);
            }
        }
        QImage vector(kSide, kSide, ZVVRenderer::kTargetFormat);
        QImage plain(kSide, kSide, ZVVRenderer::kTargetFormat);
        for (int lumaFrame = 0; lumaFrame < 64; ++lumaFrame) {
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x)
                    buffer.row(0, y)[x] = static_cast<std::uint8_t>(lumaFrame * 4 + x % 2 + y % 2 * 2);
            }
            convertToRgb(buffer.view(), vector, PixelLoops::avx2);
            convertToRgb(buffer.view(), plain, PixelLoops::plain);
            ASSERT_EQ(vector, plain) << static_cast<int>(format) << ", luma from " << lumaFrame * 4;
        }
    }
}

// A stretch that keeps its taps works them out again for an area that moves by any amount, even one that Qt's
// comparison of rectangles lets go, and gives what a new stretch does. Half a 256th moves the first tap's weight.
TEST(VideoRenderer, KeepsAStretchsTapsOnlyForTheSameAreaToTheBit) {
    QImage source(100, 1, ZVVRenderer::kTargetFormat);
    source.fill(0);
    source.setPixel(0, 0, kWhite);
    const SourceRows rows = [&source](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y)); };
    constexpr double kHalfAWeight = 0.5 / 256;
    const QRectF before(kHalfAWeight, 0, 100, 1);
    const QRectF after(kHalfAWeight * (1 - 1e-13), 0, 100, 1);
    ASSERT_EQ(before, after) << "Qt's comparison no longer lets this go";
    // A stretch writes into the pixels that its target shares.
    const auto into = [](QImage& image) {
        return QImage(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    };
    QImage expected(100, 1, ZVVRenderer::kTargetFormat);
    stretchImage(source, after, into(expected));
    QImage first(100, 1, ZVVRenderer::kTargetFormat);
    stretchImage(source, before, into(first));
    ASSERT_NE(first.pixel(0, 0), expected.pixel(0, 0)) << "the two areas give the same picture";
    Stretch stretch;
    QImage target(100, 1, ZVVRenderer::kTargetFormat);
    stretch(source.size(), rows, before, into(target));
    stretch(source.size(), rows, after, into(target));
    EXPECT_EQ(target, expected);
}

// A stretch of rows that its source mixes itself mixes their columns as a stretch of the rows mixes them, into the
// pixels of the part that lie in the target alone, for areas whose columns are stretched or taken one to one from any
// first column, straight or mirrored. Every row of the source is the same, so that the rows mixed are exactly it
// whatever their weights.
TEST(VideoRenderer, MixesTheColumnsOfRowsMixedBeforeAsAStretchOfTheRows) {
    constexpr QRgb kUntouched = 0xDEADBEEF;
    constexpr int kMargin = 4;
    const QSize source(61, 45);
    std::vector<QRgb> row(source.width());
    std::uint32_t state = 3;
    std::ranges::generate(row, [&state] { return (state *= 69069) | 0xFF000000; });
    const SourceRows rows = [&row](int) { return row.data(); };
    const MixedRows mixed = [&row, &source](const Tap& tap) {
        EXPECT_TRUE(tap.first >= 0 && tap.second < source.height() && tap.second - tap.first <= 1);
        return row.data();
    };
    const struct {
        QRectF area;
        QSize target;
    } cases[] = {{{0, 0, 61, 45}, {61, 30}},
                 {{7, 3, 50, 40}, {50, 31}},
                 {{0, 0, 61, 45}, {47, 30}},
                 {{2.5, 1, 55, 44}, {29, 20}}};
    for (const auto& c : cases) {
        const QSize target = c.target;
        for (const QRect within : {QRect(QPoint(), target), QRect(3, 2, 20, 5), QRect(-3, -2, 20, 6),
                                   QRect(target.width() - 9, target.height() - 3, 13, 7)}) {
            for (const bool mirrored : {false, true}) {
                // The part's pixels outside the target lie in a margin around it.
                QImage expected(target.grownBy({kMargin, kMargin, kMargin, kMargin}), ZVVRenderer::kTargetFormat);
                expected.fill(kUntouched);
                QImage drawn = expected.copy();
                const auto at = [&within](QImage& image) {
                    return image.scanLine(kMargin + within.top()) + (kMargin + within.left()) * sizeof(QRgb);
                };
                Stretch()(source, rows, c.area, target, within, at(expected), expected.bytesPerLine(), mirrored);
                Stretch().mixColumns(source, mixed, c.area, target, within, at(drawn), drawn.bytesPerLine(), mirrored);
                EXPECT_EQ(drawn, expected) << target.width() << "x" << target.height() << ", part at " << within.left()
                                           << ", " << within.top() << (mirrored ? ", mirrored" : "");
            }
        }
    }
}

// A stretch into no pixels, of a target of no width or no height or of a part outside its target, writes nothing
// and reads nothing of its source.
TEST(VideoRenderer, StretchesIntoNoPixelsWithoutReadingTheSource) {
    const SourceRows unread = [](int y) -> const QRgb* {
        ADD_FAILURE() << "read row " << y;
        return nullptr;
    };
    const QSize source(64, 48);
    const QRectF whole(QPointF(), source);
    Stretch stretch;
    for (const QSize size : {QSize(0, 20), QSize(20, 0), QSize(0, 0)}) {
        stretch(source, unread, whole, QImage(size, ZVVRenderer::kTargetFormat));
        stretchImage(source, unread, whole, QImage(size, ZVVRenderer::kTargetFormat));
    }
    stretch(source, unread, whole, QSize(20, 15), QRect(20, 0, 4, 4), nullptr, 0);
}

/// An NV12 frame of noise, or a BGRA one.
ZVVFramePtr noise(PixelFormat format, int width, int height, std::uint32_t seed = 7) {
    const auto buffer = std::make_shared<PixelBuffer>(format, width, height);
    std::uint32_t state = seed;
    for (int plane = 0; plane < buffer->planeCount(); ++plane) {
        for (int y = 0; y < buffer->rows(plane); ++y) {
            std::ranges::generate_n(buffer->row(plane, y), buffer->stride(),
                                    [&state] { return static_cast<std::uint8_t>((state *= 69069) >> 24); });
        }
    }
    return std::make_shared<ZVVFrame>(buffer, 0, 0, 0);
}

std::uint64_t fingerprint(const QImage& image) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.constScanLine(y);
        for (int x = 0; x < image.width() * 4; ++x) hash = (hash ^ row[x]) * 1099511628211ULL;
    }
    return hash;
}

/// A picture of smooth shades with a soft-edged disc in it, as a camera sees a room: each pixel differs from its
/// neighbours by a few levels, and the disc's edge by about twenty over three pixels.
ZVVFramePtr softPicture(int width, int height) {
    const auto buffer = std::make_shared<PixelBuffer>(PixelFormat::nv12Video, width, height);
    const auto wave = [](double along, double period) { return 0.5 + 0.5 * std::sin(along * 2 * M_PI / period); };
    const auto disc = [&](double x, double y, double edge) {
        const double distance = std::hypot(x - width * 0.6, y - height * 0.4) - height * 0.25;
        return std::clamp(0.5 - distance / edge, 0.0, 1.0);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double level = 40 + 120 * wave(x + 0.7 * y, 97) + 60 * disc(x, y, 3);
            buffer->row(0, y)[x] = static_cast<std::uint8_t>(std::lround(level));
        }
    }
    for (int y = 0; y < buffer->rows(1); ++y) {
        for (int x = 0; x < (width + 1) / 2; ++x) {
            const double inDisc = disc(2 * x + 0.5, 2 * y + 0.5, 16);
            buffer->row(1, y)[2 * x] = static_cast<std::uint8_t>(std::lround(90 + 50 * wave(y, 150) + 30 * inDisc));
            buffer->row(1, y)[2 * x + 1] =
                static_cast<std::uint8_t>(std::lround(160 - 40 * wave(x, 170) - 30 * inDisc));
        }
    }
    return std::make_shared<ZVVFrame>(buffer, 0, 0, 0);
}

// Shown at half its size or less, a frame is shrunk in its own planes before it is converted; the picture stays what
// stretching the whole converted frame makes of it, within what the two ways' roundings and chroma's grid at the size
// shown leave: in green, which carries little of the chroma, two levels on average and eight at most; in red and blue,
// whose chroma now changes every two pixels shown rather than every two of the frame's, three and a half and 28, met at
// the disc's edge. Shown with fewer rows than it has but more than half, as the stage shows a 720p frame, each pair of
// rows is mixed in the planes, its columns too, and each pixel shown converted once: within a quarter of a level on
// average in green and three at most, and in red and blue, where each step of a mixed chroma sample is some two
// levels, 0.35 and eight, met where one of the two rows mixed is clamped at its brightest and their mix is not.
// A frame shown with as many rows or more is stretched as ever, to the bit. A half, less, more, the same, larger, odd
// sizes, cropped and mirrored.
TEST(VideoRenderer, ShrinksAPictureInItsPlanesAsFromTheWholeConvertedFrame) {
    struct Bound {
        double mean;
        int most;
    };
    enum class Way { shrunk, mixed, stretched };
    using enum Way;
    struct Bounds {
        Bound green, redOrBlue;
    };
    const auto boundsOf = [](Way way) {
        return way == shrunk ? Bounds{{2, 8}, {3.5, 28}} : Bounds{{0.25, 3}, {0.35, 8}};
    };
    const struct {
        QSize frame;
        QRectF crop;
        QSize target;
        bool mirrored;
        Way way;
    } cases[] = {
        {{320, 180}, {}, {160, 90}, false, shrunk},     {{320, 180}, {}, {97, 55}, false, shrunk},
        {{320, 180}, {}, {211, 119}, true, mixed},      {{320, 180}, {0, 0.5, 1, 0.5}, {100, 28}, false, shrunk},
        {{333, 187}, {}, {149, 84}, true, shrunk},      {{1280, 720}, {}, {636, 358}, true, shrunk},
        {{1280, 720}, {}, {1032, 580}, false, mixed},   {{1280, 720}, {}, {1032, 580}, true, mixed},
        {{333, 187}, {}, {301, 169}, false, mixed},     {{320, 180}, {0.1, 0.2, 0.8, 0.7}, {230, 113}, true, mixed},
        {{320, 180}, {}, {320, 180}, false, stretched}, {{320, 180}, {}, {320, 180}, true, stretched},
        {{320, 180}, {}, {500, 281}, true, stretched},  {{320, 180}, {0.25, 0, 0.5, 1}, {160, 180}, false, stretched},
    };
    for (const auto& c : cases) {
        const ZVVFramePtr frame = softPicture(c.frame.width(), c.frame.height());
        QImage whole(c.frame, ZVVRenderer::kTargetFormat);
        convertToRgb(frame->pixelBuffer->view(), whole);
        const QRect cropped =
            c.crop.isEmpty() ? whole.rect()
                             : QTransform::fromScale(c.frame.width(), c.frame.height()).mapRect(c.crop).toAlignedRect();
        QImage expected(c.target, ZVVRenderer::kTargetFormat);
        // The stretch writes into the pixels that its target shares.
        stretchImage(
            whole.copy(cropped), QRectF(QPointF(), cropped.size()),
            QImage(expected.bits(), c.target.width(), c.target.height(), expected.bytesPerLine(), expected.format()),
            c.mirrored);
        QImage drawn(c.target, ZVVRenderer::kTargetFormat);
        const std::string what = std::to_string(c.frame.width()) + "x" + std::to_string(c.frame.height()) + " into " +
                                 std::to_string(c.target.width()) + "x" + std::to_string(c.target.height()) +
                                 (c.mirrored ? ", mirrored" : "");
        ASSERT_TRUE(ZVVRenderer().draw(*frame, drawn, {.mirrored = c.mirrored, .crop = c.crop})) << what;
        if (c.way == stretched) {
            EXPECT_EQ(drawn, expected) << what;
            continue;
        }
        for (const int shift : {16, 8, 0}) {
            double sum = 0;
            int most = 0;
            for (int y = 0; y < c.target.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
                const auto* expectedRow = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                for (int x = 0; x < c.target.width(); ++x) {
                    const int difference = std::abs(static_cast<int>((row[x] >> shift & 0xFF)) -
                                                    static_cast<int>(expectedRow[x] >> shift & 0xFF));
                    sum += difference;
                    most = std::max(most, difference);
                }
            }
            const double mean = sum / (c.target.width() * c.target.height());
            const Bound bound = shift == 8 ? boundsOf(c.way).green : boundsOf(c.way).redOrBlue;
            EXPECT_LE(mean, bound.mean) << what << ", channel at bit " << shift;
            EXPECT_LE(most, bound.most) << what << ", channel at bit " << shift;
        }
    }
}

// Every picture, at every size and placement, keeps the pixels that it has always had, to the bit: the shots and
// the session's pictures are compared byte for byte from one build to the next. The stage's picture fitted smaller
// has its rows and columns mixed in the frame's planes since they are (see above).
TEST(VideoRenderer, DrawsEachPictureToTheSameBitsAsAlways) {
    using enum PixelFormat;
    const struct {
        const char* what;
        PixelFormat format;
        QSize frame;
        QSize target;
        VideoPlacement placement;
        bool backdrop;
        std::uint64_t expected;
    } cases[] = {
        {"stage, fitted smaller", nv12Video, {320, 180}, {301, 200}, {}, false, 13453822230960879623ULL},
        {"self view, filled, mirrored",
         nv12Video,
         {320, 180},
         {52, 29},
         {.mirrored = true, .fill = true},
         false,
         631060026314558533ULL},
        {"full range, larger",
         nv12Full,
         {90, 50},
         {203, 113},
         {.fill = true, .focus = {0.2, 0.7}},
         false,
         16263574186011291169ULL},
        {"odd width, cropped",
         nv12Video,
         {75, 41},
         {60, 40},
         {.crop = {0.1, 0.3, 0.5, 0.6}},
         false,
         2277645243789613976ULL},
        {"same size", nv12Video, {64, 36}, {64, 36}, {}, false, 7950508816937282767ULL},
        {"screen, mirrored", bgra, {100, 60}, {77, 61}, {.mirrored = true}, false, 3956855482171821763ULL},
        {"backdrop", nv12Video, {320, 180}, {200, 150}, {.fill = true}, true, 12227456795192538840ULL},
    };
    for (const auto& c : cases) {
        QImage target(c.target, ZVVRenderer::kTargetFormat);
        ZVVRenderer renderer;
        // The same renderer draws a frame before, as a view does: nothing of that one may remain.
        for (const std::uint32_t seed : {11, 7}) {
            const ZVVFramePtr frame = noise(c.format, c.frame.width(), c.frame.height(), seed);
            if (c.backdrop) {
                renderer.drawBackdrop(*frame, target, c.placement.mirrored, c.placement.focus, false);
            } else {
                renderer.draw(*frame, target, c.placement);
            }
        }
        EXPECT_EQ(fingerprint(target), c.expected) << c.what;
    }
}

// Where each frame's picture reads the same rows of the source as the one before, a picture one pixel high or a
// frame of a row or two, the renderer reads them again from the new frame and keeps nothing of the old one's.
TEST(VideoRenderer, DrawsNothingOfTheFrameBeforeWhereItReadsTheSameRows) {
    const struct {
        QSize frame;
        QSize target;
        VideoPlacement placement;
    } cases[] = {
        {{64, 36}, {40, 1}, {.fill = true}},
        {{64, 1}, {30, 20}, {.fill = true}},
        {{63, 2}, {21, 8}, {.mirrored = true, .fill = true}},
    };
    for (const auto& c : cases) {
        ZVVRenderer renderer;
        QImage target(c.target, ZVVRenderer::kTargetFormat);
        renderer.draw(*noise(PixelFormat::nv12Video, c.frame.width(), c.frame.height(), 11), target, c.placement);
        const ZVVFramePtr frame = noise(PixelFormat::nv12Video, c.frame.width(), c.frame.height(), 7);
        renderer.draw(*frame, target, c.placement);
        QImage expected(c.target, ZVVRenderer::kTargetFormat);
        ZVVRenderer().draw(*frame, expected, c.placement);
        EXPECT_EQ(target, expected) << c.frame.width() << "x" << c.frame.height() << " into " << c.target.width() << "x"
                                    << c.target.height();
    }
}

// Any rectangle of a picture that a view draws where it is painted, rather than into its own image, gets the bits
// that the whole picture has there, into rows of any stride, and nothing around it changes: odd sizes, the first
// and last rows and columns, one pixel, a column or a row, rectangles that begin and end within the vector loops'
// blocks, cropped, mirrored, fitted and filled, shrunk and enlarged (a view at one and two pixels a point), of each
// kind of frame. Each part converts only the columns that it reads, so a part drawn after another of other columns,
// and the whole after both, must read nothing left of the one before.
TEST(VideoRenderer, DrawsAnyPartOfAPictureAsTheWholeAndNothingAroundIt) {
    using enum PixelFormat;
    const struct {
        PixelFormat format;
        QSize frame;
        QSize target;
        VideoPlacement placement;
    } cases[] = {
        {nv12Video, {333, 181}, {301, 143}, {}},
        {nv12Full, {320, 180}, {97, 55}, {.mirrored = true, .fill = true, .focus = {0.1, 0.9}}},
        {bgra, {100, 61}, {77, 61}, {.mirrored = true}},
        {nv12Video, {75, 41}, {60, 40}, {.crop = {0.1, 0.3, 0.5, 0.6}}},
        {nv12Video, {3, 2}, {1, 1}, {.fill = true}},
        {nv12Video, {17, 401}, {640, 7}, {}},
        {nv12Video, {1280, 720}, {318, 179}, {.mirrored = true, .fill = true}},
        {nv12Video, {1280, 720}, {636, 358}, {.mirrored = true, .fill = true}},
        {nv12Full, {640, 360}, {611, 500}, {.focus = {0.7, 0.2}}},
        {nv12Video, {640, 360}, {1222, 1000}, {.fill = true, .crop = {0.25, 0, 0.5, 1}}},
        {bgra, {97, 53}, {194, 106}, {.fill = true}},
    };
    constexpr QRgb kUntouched = 0xDEADBEEF;
    constexpr int kGuard = 3;
    for (const auto& c : cases) {
        const ZVVFramePtr frame = noise(c.format, c.frame.width(), c.frame.height());
        QImage whole(c.target, ZVVRenderer::kTargetFormat);
        ZVVRenderer().draw(*frame, whole, c.placement);
        const QRect shown = ZVVRenderer::placed(*frame, c.target, c.placement);
        const int right = shown.right(), bottom = shown.bottom();
        ZVVRenderer renderer;
        const int left = shown.left(), top = shown.top();
        for (const QRect& part :
             {shown, QRect(shown.topLeft(), QSize(1, 1)), QRect(QPoint(right, bottom), QSize(1, 1)),
              QRect(QPoint(right - shown.width() / 3, top + shown.height() / 2), QPoint(right, bottom)),
              QRect(QPoint(left + 1, top), QPoint(right - 1, top + 2)) & shown,
              QRect(QPoint(left, top), QPoint(left, bottom)), QRect(QPoint(right, top), QPoint(right, bottom)),
              QRect(QPoint(left, bottom), QPoint(right, bottom)), QRect(QPoint(left + 7, top + 3), QSize(3, 9)) & shown,
              QRect(QPoint(left + 13, top + 1), QSize(17, 5)) & shown,
              QRect(QPoint(left + shown.width() / 2 - 5, top), QSize(24, shown.height())) & shown,
              QRect(QPoint(right - 40, bottom - 12), QPoint(right, bottom)) & shown, shown}) {
            if (part.isEmpty()) continue;
            QImage into(part.size().grownBy({kGuard, kGuard, kGuard, kGuard}), ZVVRenderer::kTargetFormat);
            into.fill(kUntouched);
            ASSERT_TRUE(renderer.drawPart(*frame, c.target, c.placement, part,
                                          into.scanLine(kGuard) + kGuard * sizeof(QRgb), into.bytesPerLine()));
            QImage expected(into.size(), ZVVRenderer::kTargetFormat);
            expected.fill(kUntouched);
            QPainter(&expected).drawImage(kGuard, kGuard, whole.copy(part));
            EXPECT_EQ(into, expected) << c.target.width() << "x" << c.target.height() << " at " << part.x() << ","
                                      << part.y() << " " << part.width() << "x" << part.height();
        }
    }
}

// A row between two, as a picture shown with fewer rows than its frame reads it, is what converting the two rows'
// samples mixed by libyuv gives, in either build and of any columns: luma and chroma mixed, or the chroma of one row
// where both rows share it; of the first row alone at no weight. A row of the frame asked for after it is the frame's
// own, not coloured by the mixed chroma. Widths around and of the vector loops' sixteens, and parts that begin and
// end within them, as above.
TEST(VideoRenderer, ConvertsARowBetweenTwoAsTheirSamplesMixedInEitherBuild) {
    using enum PixelFormat;
    constexpr int kHeight = 5;
    for (const PixelFormat format : {nv12Video, nv12Full}) {
        for (const int width : {1, 2, 15, 17, 33, 97, 1280}) {
            const ZVVFramePtr frame = noise(format, width, kHeight);
            const PixelView pixels = frame->pixelBuffer->view();
            QImage whole(width, kHeight, ZVVRenderer::kTargetFormat);
            convertToRgb(pixels, whole, PixelLoops::plain);
            for (const auto [first, second] : {std::pair(0, 1), std::pair(1, 2), std::pair(3, 4), std::pair(4, 4)}) {
                for (const int weight : {0, 1, 77, 128, 255}) {
                    PixelBuffer mixed(format, width, 1);
                    for (const int plane : {0, 1}) {
                        const int upper = plane == 0 ? first : first / 2;
                        const int lower = plane == 0 ? second : second / 2;
                        libyuv::InterpolatePlane(pixels.planes[plane].row(upper), 0, pixels.planes[plane].row(lower), 0,
                                                 mixed.row(plane, 0), 0, plane == 0 ? width : (width + 1) / 2 * 2, 1,
                                                 weight);
                    }
                    QImage expected(width, 1, ZVVRenderer::kTargetFormat);
                    convertToRgb(mixed.view(), expected, PixelLoops::plain);
                    const auto* expectedRow = reinterpret_cast<const QRgb*>(expected.constScanLine(0));
                    for (const auto [from, to] : {std::pair(0, width), std::pair(width - 1, width),
                                                  std::pair(width / 3, width / 2 + 1), std::pair(7, 40)}) {
                        if (from >= to || to > width) continue;
                        for (const PixelLoops loops : {PixelLoops::plain, PixelLoops::avx2}) {
                            if (loops == PixelLoops::avx2 && !hasAvx2()) continue;
                            RowConversion rows(pixels, from, to, loops);
                            // Rows of the frame asked for before, as a stretch asks for one at no weight: the
                            // lower one, and the first of the upper one's pair, whose chroma is then loaded.
                            rows.row(second);
                            rows.row(first / 2 * 2);
                            const QRgb* converted = rows.between(first, second, weight);
                            const std::string what =
                                std::to_string(static_cast<int>(format)) + ", " + std::to_string(width) +
                                " wide, rows " + std::to_string(first) + " and " + std::to_string(second) + " at " +
                                std::to_string(weight) + ", columns " + std::to_string(from) + " up to " +
                                std::to_string(to) + (loops == PixelLoops::avx2 ? ", AVX2's loops" : ", plain loops");
                            ASSERT_EQ(std::vector(converted + from, converted + to),
                                      std::vector(expectedRow + from, expectedRow + to))
                                << what;
                            const QRgb* upper = rows.row(first);
                            const auto* upperRow = reinterpret_cast<const QRgb*>(whole.constScanLine(first));
                            ASSERT_EQ(std::vector(upper + from, upper + to),
                                      std::vector(upperRow + from, upperRow + to))
                                << what << ", the upper row after it";
                        }
                    }
                }
            }
        }
    }
}

// A row between two, stretched narrower in its planes and converted, is each pixel's own luma and chroma, mixed from
// its neighbours' in the two rows mixed, converted as a pixel of those samples is, by either build of the loops: of
// both ranges, at widths around the vector loops' sixteens, in parts that begin and end within them and end at the
// row's end, and nothing is written beside the part. It fails with a pixel's chroma taken from the pair after its
// first neighbour's, and with the pixels after a part's last whole sixteen written as a whole sixteen.
TEST(VideoRenderer, ConvertsARowStretchedInItsPlanesAsEachPixelsMixedSamplesInEitherBuild) {
    using enum PixelFormat;
    constexpr QRgb kUntouched = 0xDEADBEEF;
    constexpr int kHeight = 4;
    const auto mixed = [](int first, int second, int weight, int rounding) {
        return static_cast<std::uint8_t>((first * (256 - weight) + second * weight + rounding) / 256);
    };
    for (const PixelFormat format : {nv12Video, nv12Full}) {
        for (const auto [width, target] :
             {std::pair(33, 20), std::pair(97, 77), std::pair(97, 49), std::pair(1280, 1031)}) {
            const ZVVFramePtr frame = noise(format, width, kHeight);
            const PixelView pixels = frame->pixelBuffer->view();
            std::vector<Tap> taps;
            for (int index = 0; index < target; ++index) {
                const double position = std::clamp((index + 0.5) * width / target - 0.5, 0.0, width - 1.0);
                const auto [first, weight] = std::div(qRound(position * 256), 256);
                taps.push_back({first, std::min(first + 1, width - 1), static_cast<std::uint16_t>(weight)});
            }
            for (const auto [upper, lower, weight] :
                 {std::tuple(0, 1, 77), std::tuple(1, 2, 200), std::tuple(2, 2, 0)}) {
                // The two rows mixed as the stretch of rows mixes them, then each pixel's samples from its tap's.
                std::array<std::vector<std::uint8_t>, 2> rows;
                for (const int plane : {0, 1}) {
                    const int bytes = plane == 0 ? width : (width + 1) / 2 * 2;
                    rows[plane].resize(bytes);
                    libyuv::InterpolatePlane(pixels.planes[plane].row(plane == 0 ? upper : upper / 2), 0,
                                             pixels.planes[plane].row(plane == 0 ? lower : lower / 2), 0,
                                             rows[plane].data(), 0, bytes, 1, weight);
                }
                std::vector<QRgb> expected;
                for (const Tap& tap : taps) {
                    PixelBuffer one(format, 2, 1);
                    one.row(0, 0)[0] = one.row(0, 0)[1] = mixed(rows[0][tap.first], rows[0][tap.second], tap.weight, 0);
                    const int chromaWeight = tap.first / 2 == tap.second / 2 ? 0 : tap.weight;
                    for (const int sample : {0, 1}) {
                        one.row(1, 0)[sample] = mixed(rows[1][tap.first / 2 * 2 + sample],
                                                      rows[1][tap.second / 2 * 2 + sample], chromaWeight, 128);
                    }
                    QImage converted(2, 1, ZVVRenderer::kTargetFormat);
                    convertToRgb(one.view(), converted, PixelLoops::plain);
                    expected.push_back(converted.pixel(0, 0));
                }
                for (const PixelLoops loops : {PixelLoops::plain, PixelLoops::avx2}) {
                    if (loops == PixelLoops::avx2 && !hasAvx2()) continue;
                    const PlaneColumnMix columns(taps, 0, width, loops);
                    RowConversion conversion(pixels, 0, -1, loops);
                    for (const auto [from, to] : {std::pair(0, target), std::pair(target - 1, target),
                                                  std::pair(3, target - 2), std::pair(target / 3, target)}) {
                        std::vector<QRgb> out(to - from + 2, kUntouched);
                        conversion.stretchedInto(upper, lower, weight, columns, from, to, out.data() + 1);
                        const std::string what = std::to_string(static_cast<int>(format)) + ", " +
                                                 std::to_string(width) + " to " + std::to_string(target) + ", rows " +
                                                 std::to_string(upper) + " and " + std::to_string(lower) + ", pixels " +
                                                 std::to_string(from) + " up to " + std::to_string(to) +
                                                 (loops == PixelLoops::avx2 ? ", AVX2's loops" : ", plain loops");
                        ASSERT_EQ(std::vector(out.begin() + 1, out.end() - 1),
                                  std::vector(expected.begin() + from, expected.begin() + to))
                            << what;
                        ASSERT_EQ(out.front(), kUntouched) << what;
                        ASSERT_EQ(out.back(), kUntouched) << what;
                    }
                }
            }
        }
    }
}

// Either build of the loops converts any columns of a row alone as the plain loops convert the whole frame: of each
// kind of frame, at widths around and of the vector loops' sixteens, with parts that begin and end within them, and
// rows asked for as a stretch asks for them, each pair of rows sharing its chroma and a row asked for again kept.
TEST(VideoRenderer, ConvertsAnyColumnsOfARowAsTheWholeFrameInEitherBuild) {
    using enum PixelFormat;
    constexpr int kHeight = 5;
    for (const PixelFormat format : {nv12Video, nv12Full, bgra}) {
        for (const int width : {1, 2, 15, 16, 17, 31, 33, 64, 97, 333, 1280}) {
            const ZVVFramePtr frame = noise(format, width, kHeight);
            const PixelView pixels = frame->pixelBuffer->view();
            QImage whole(width, kHeight, ZVVRenderer::kTargetFormat);
            convertToRgb(pixels, whole, PixelLoops::plain);
            for (const auto [from, to] :
                 {std::pair(0, width), std::pair(0, 1), std::pair(width - 1, width), std::pair(1, width - 1),
                  std::pair(width / 3, width / 2 + 1), std::pair(3, 11), std::pair(16, 48), std::pair(7, 40)}) {
                if (from >= to || to > width) continue;
                for (const PixelLoops loops : {PixelLoops::plain, PixelLoops::avx2}) {
                    if (loops == PixelLoops::avx2 && !hasAvx2()) continue;
                    RowConversion rows(pixels, from, to, loops);
                    for (const int y : {0, 1, 2, 1, 3, 4}) {
                        const QRgb* converted = rows.row(y);
                        const auto* expected = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
                        ASSERT_EQ(std::vector(converted + from, converted + to),
                                  std::vector(expected + from, expected + to))
                            << static_cast<int>(format) << ", " << width << " wide, row " << y << ", columns " << from
                            << " up to " << to << (loops == PixelLoops::avx2 ? ", AVX2's loops" : ", plain loops");
                    }
                }
            }
        }
    }
}

/// Bytes that end where a page that may not be read begins, as a plane that a camera or a decoder hands over may end
/// with its last row: a loop that reads one byte past them stops the test.
class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t size) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        length_ = (size + page - 1) / page * page + page;
        void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
        base_ = static_cast<std::uint8_t*>(mapped);
        if (mprotect(base_ + length_ - page, page, PROT_NONE) != 0) {
            throw std::system_error(errno, std::generic_category(), "mprotect");
        }
        data_ = base_ + length_ - page - size;
    }
    ~GuardedBytes() { munmap(base_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    [[nodiscard]] std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t length_ = 0;
};

// A frame whose rows are no longer than its pixels and whose planes end where the readable memory does is converted
// whole, by columns and between its last two rows, in either build, without a byte read past a plane and to the
// same bits as the same frame in rows with room to spare: at widths about the vector loops' sixteens and
// thirty-twos, of an odd height, so that the last row of chroma serves one row of luma.
TEST(VideoRenderer, ConvertsAPictureWhosePlanesEndAtTheirLastPixelWithinThem) {
    constexpr int kHeight = 5;
    for (const PixelFormat format : {PixelFormat::nv12Video, PixelFormat::nv12Full}) {
        for (const int width : {1, 2, 17, 30, 31, 32, 33, 62, 63, 64, 65, 1280}) {
            const ZVVFramePtr frame = noise(format, width, kHeight);
            const PixelView roomy = frame->pixelBuffer->view();
            const int chromaStride = (width + 1) / 2 * 2;
            const int chromaRows = (kHeight + 1) / 2;
            const GuardedBytes luma(static_cast<std::size_t>(width) * kHeight);
            const GuardedBytes chroma(static_cast<std::size_t>(chromaStride) * chromaRows);
            for (int y = 0; y < kHeight; ++y) std::copy_n(roomy.planes[0].row(y), width, luma.data() + y * width);
            for (int y = 0; y < chromaRows; ++y) {
                std::copy_n(roomy.planes[1].row(y), chromaStride, chroma.data() + y * chromaStride);
            }
            PixelView tight{format, width, kHeight};
            tight.planes[0] = {luma.data(), width};
            tight.planes[1] = {chroma.data(), chromaStride};
            QImage expected(width, kHeight, ZVVRenderer::kTargetFormat);
            convertToRgb(roomy, expected, PixelLoops::plain);
            for (const PixelLoops loops : {PixelLoops::plain, PixelLoops::avx2}) {
                if (loops == PixelLoops::avx2 && !hasAvx2()) continue;
                const std::string what = std::to_string(static_cast<int>(format)) + ", " + std::to_string(width) +
                                         " wide" + (loops == PixelLoops::avx2 ? ", AVX2's loops" : ", plain loops");
                QImage whole(width, kHeight, ZVVRenderer::kTargetFormat);
                convertToRgb(tight, whole, loops);
                ASSERT_EQ(whole, expected) << what;
                for (const auto [from, to] :
                     {std::pair(0, width), std::pair(width - 1, width), std::pair(width / 3, width)}) {
                    RowConversion rows(tight, from, to, loops);
                    const QRgb* last = rows.row(kHeight - 1);
                    const auto* lastExpected = reinterpret_cast<const QRgb*>(expected.constScanLine(kHeight - 1));
                    ASSERT_EQ(std::vector(last + from, last + to), std::vector(lastExpected + from, lastExpected + to))
                        << what << ", columns " << from << " up to " << to;
                    RowConversion roomyRows(roomy, from, to, loops);
                    const QRgb* between = rows.between(kHeight - 2, kHeight - 1, 77);
                    const QRgb* betweenExpected = roomyRows.between(kHeight - 2, kHeight - 1, 77);
                    ASSERT_EQ(std::vector(between + from, between + to),
                              std::vector(betweenExpected + from, betweenExpected + to))
                        << what << ", columns " << from << " up to " << to << ", between the last two rows";
                }
            }
        }
    }
}

TEST(VideoRenderer, WritesADimmedBackdropToAFileOrSaysWhyNot) {
    const test::TempFolder folder;
    const QString path = (folder / "frame.png").c_str();
    QImage plain(64, 64, QImage::Format_RGB32);
    plain.fill(qRgb(200, 100, 100));
    const auto frame = test::frameOf(plain);

    ASSERT_FALSE(ZVVMetalView::renderFrame(*frame, {100, 50}, {}, true, path));
    const QRgb corner = QImage(path).pixel(99, 49);
    EXPECT_NEAR(qRed(corner), 119, 1);
    EXPECT_NEAR(qGreen(corner), 53, 1);
    EXPECT_EQ(qAlpha(corner), 255);
    EXPECT_EQ(ZVVMetalView::renderFrame(*frame, {}, {}, false, path)->code, ZVVideoError::notDrawn);
    EXPECT_EQ(ZVVMetalView::renderFrame(*frame, {9, 9}, {}, false, path + "/x")->code, ZVVideoError::notWritten);
}

TEST(VideoView, FollowsItsBusAndShowsOfAShareOnlyTheScreen) {
    const ZVVBusPtr bus = liveBus();
    Observable<bool> mirrored = false;
    auto* view = new ZVVideoView([&] { return ZVVideoView::Options{.bus = bus, .mirrored = mirrored()}; });
    test::ViewHost host(view, QSize(200, 100));
    const auto leftEdge = [&] {
        test::settleViews();
        return host.colorAt(view, {5, 5}) | 0xFF000000;
    };
    const QRgb behind = host.colorAt(&host, {1, 1}) | 0xFF000000;

    EXPECT_EQ(leftEdge(), kRed);
    mirrored = true;
    EXPECT_EQ(leftEdge(), kBlue);
    bus->setShareLayout({0, 0, 0.5, 0.5}, {});
    bus->refresh();
    EXPECT_EQ(leftEdge(), kRed);
    EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    bus->setState(ZVVState::off);
    EXPECT_EQ(leftEdge(), behind);
    EXPECT_FALSE(view->testAttribute(Qt::WA_OpaquePaintEvent));

    delete view;
    EXPECT_EQ(bus->sinkCount(), 0U);
}

// A rounded picture that covers its view is opaque, so that a new frame repaints nothing beneath it, and shows
// what lies beneath in its corners as a transparent one would.
TEST(VideoView, RoundedPictureIsOpaqueWithWhatLiesBeneathInItsCorners) {
    const ZVVBusPtr bus = liveBus();
    auto* view = new ZVVideoView(ZVVideoView::Options{.bus = bus, .cornerRadius = 20});
    test::ViewHost host(view, QSize(200, 100));
    test::settleViews();
    const QRgb behind = host.colorAt(&host, {1, 1}) | 0xFF000000;

    EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(host.colorAt(view, {0, 0}) | 0xFF000000, behind);
    EXPECT_EQ(host.colorAt(view, {199, 99}) | 0xFF000000, behind);
    EXPECT_EQ(host.colorAt(view, {25, 50}) | 0xFF000000, kRed);
    EXPECT_EQ(host.colorAt(view, {175, 75}) | 0xFF000000, kWhite);

    // A picture that leaves its corners clear shows beneath there, from one frame to the next.
    view->resize(200, 50);
    for (int frame = 0; frame < 2; ++frame) {
        bus->publish(stripes());
        test::settleViews();
        EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
        for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 49), QPoint(199, 49)})
            EXPECT_EQ(host.colorAt(view, corner) | 0xFF000000, behind) << corner.x() << "," << corner.y();
        EXPECT_EQ(host.colorAt(view, {60, 25}) | 0xFF000000, kRed);
    }
    view->resize(200, 100);
    test::settleViews();

    // One laid over live video lets it show through its corners as it moves.
    auto* inset = new ZVVideoView(ZVVideoView::Options{.bus = liveBus(), .fill = true, .cornerRadius = 10}, view);
    inset->setGeometry(120, 50, 60, 40);
    inset->show();
    test::settleViews();
    EXPECT_FALSE(inset->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    // Made wider, it rounds off the corners of its new size, not those of the old.
    inset->resize(90, 40);
    test::settleViews();
    EXPECT_EQ(host.colorAt(inset, {59, 0}) | 0xFF000000, kGreen);
    EXPECT_EQ(host.colorAt(inset, {89, 0}) | 0xFF000000, behind);
    delete inset;

    bus->setState(ZVVState::off);
    test::settleViews();
    EXPECT_FALSE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(host.colorAt(view, {25, 50}) | 0xFF000000, behind);
}

// A picture's corners, rounded off from a mask kept for its size, are what Qt's painter makes of them with each frame:
// every pixel, opaque or not, at whole and fractional pixels a point, with radii that fit and one too large for a
// small picture; and the same mask does so for every next picture of that size.
TEST(CornerMask, RoundsOffCornersAsQtsPainterDoes) {
    const struct {
        QSize size;
        double ratio;
        double radius;
    } cases[] = {
        {{208, 117}, 1, 16}, {{416, 234}, 2, 16}, {{313, 177}, 1.5, 16},    {{96, 54}, 1, 8.5},
        {{31, 17}, 1, 12},   {{7, 5}, 2, 3},      {{250, 141}, 1.25, 10.3},
    };
    std::mt19937 random(29);
    for (const auto& c : cases) {
        QImage picture(c.size, ZVVRenderer::kTargetFormat);
        picture.setDevicePixelRatio(c.ratio);
        const CornerMask mask(picture, c.radius);
        for (int round = 0; round < 3; ++round) {
            for (int y = 0; y < picture.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    const auto alpha = static_cast<int>(round == 0 ? 255 : random() % 256);
                    const auto level = [&] { return static_cast<int>(random() % (alpha + 1)); };
                    row[x] = qRgba(level(), level(), level(), alpha);
                }
            }
            QImage painted = picture;
            {
                const QRectF bounds({}, painted.deviceIndependentSize());
                const double radius = std::min({c.radius, bounds.width() / 2, bounds.height() / 2});
                QPainterPath corners;
                corners.addRect(bounds.adjusted(-1, -1, 1, 1));
                corners.addRoundedRect(bounds, radius, radius);
                QPainter painter(&painted);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                painter.fillPath(corners, Qt::black);
            }
            ASSERT_TRUE(mask.fits(picture, c.radius));
            mask.apply(picture);
            EXPECT_EQ(picture, painted) << c.size.width() << "x" << c.size.height() << " at " << c.ratio << ", "
                                        << c.radius << ", round " << round;
        }
        QImage other(c.size + QSize(1, 0), ZVVRenderer::kTargetFormat);
        other.setDevicePixelRatio(c.ratio);
        EXPECT_FALSE(mask.fits(other, c.radius));
        EXPECT_FALSE(mask.fits(picture, c.radius + 1));
        QImage sharper = picture;
        sharper.setDevicePixelRatio(c.ratio * 2);
        EXPECT_FALSE(mask.fits(sharper, c.radius));
    }
}

/// Where a widget was painted since it was last asked.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion take() { return std::exchange(region_, {}); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QRegion region_;
};

// A picture that leaves room around it shows there what lies beneath, and is opaque; over live video it stays clear
// around its picture. Either way a new frame where the last one lay repaints only the picture.
TEST(VideoView, APictureWithRoomAroundItRepaintsOnlyItselfWithEachFrame) {
    auto* stage = new ZVVideoView(ZVVideoView::Options{.bus = liveBus()});
    test::ViewHost host(stage, QSize(200, 100));
    test::settleViews();
    const QRgb behind = host.colorAt(&host, {1, 1});
    stage->resize(200, 50);
    test::settleViews();
    EXPECT_TRUE(stage->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(host.colorAt(stage, {5, 5}), behind);
    EXPECT_EQ(host.colorAt(stage, {60, 5}) | 0xFF000000, kRed);
    stage->bus()->publish(stripes());
    test::settleViews();
    EXPECT_EQ(host.colorAt(stage, {5, 5}), behind);
    EXPECT_EQ(host.colorAt(stage, {60, 5}) | 0xFF000000, kRed);

    const ZVVBusPtr bus = liveBus();
    Observable<bool> mirrored = false;
    auto* inset = new ZVVideoView([&] { return ZVVideoView::Options{.bus = bus, .mirrored = mirrored()}; }, stage);
    inset->setGeometry(0, 0, 100, 20);
    inset->show();
    test::settleViews();
    EXPECT_FALSE(inset->testAttribute(Qt::WA_OpaquePaintEvent));
    PaintedRegion painted(inset);

    bus->publish(stripes());
    test::settleViews();
    EXPECT_EQ(painted.take(), QRegion(30, 0, 40, 20));
    EXPECT_EQ(host.colorAt(inset, {32, 5}) | 0xFF000000, kRed);
    EXPECT_EQ(host.colorAt(inset, {5, 5}), host.colorAt(stage, {5, 5}));

    mirrored = true;
    test::settleViews();
    EXPECT_EQ(painted.take(), QRegion(inset->rect()));
    EXPECT_EQ(host.colorAt(inset, {32, 5}) | 0xFF000000, kBlue);
}

// A picture written straight into the image that it is painted on, at the window's pixels a point, is the one that
// a painter that cannot take it copies from the whole drawing: fitted or filled, mirrored, rounded or not, wherever
// the clip lies.
TEST(VideoView, PaintsItsPictureStraightAsItsWholeDrawingWouldBePainted) {
    const struct {
        const char* what;
        ZVVideoView::Options options;
    } cases[] = {
        {"fitted", {}},
        {"fitted, rounded", {.cornerRadius = 12}},
        {"filled, mirrored", {.mirrored = true, .fill = true}},
        {"filled, mirrored, rounded", {.mirrored = true, .fill = true, .cornerRadius = 9}},
    };
    for (const auto& c : cases) {
        auto bus = std::make_shared<ZVVFrameBus>();
        bus->setState(ZVVState::live);
        bus->publish(noise(PixelFormat::nv12Video, 333, 181));
        ZVVideoView::Options options = c.options;
        options.bus = bus;
        auto* view = new ZVVideoView(options);
        test::ViewHost host(view, QSize(301, 143));
        test::settleViews();
        const double ratio = host.devicePixelRatioF();
        const QSize pixels = host.size() * ratio;
        for (const QRegion& clip : {QRegion(host.rect()), QRegion(30, 11, 97, 120) + QRegion(200, 40, 80, 7)}) {
            for (int frame = 0; frame < 2; ++frame) {
                // Of 24-bit pixels, which the view does not write straight.
                QImage straight(pixels, QImage::Format_RGB32), copied(pixels, QImage::Format_RGB888);
                for (QImage* image : {&straight, &copied}) {
                    image->fill(Qt::magenta);
                    image->setDevicePixelRatio(ratio);
                    host.render(image, {}, clip);
                }
                EXPECT_EQ(straight, copied.convertToFormat(QImage::Format_RGB32)) << c.what << " " << frame;
                bus->publish(noise(PixelFormat::nv12Video, 333, 181, static_cast<std::uint32_t>(frame + 3)));
                test::settleViews();
            }
        }
    }
}

/// What the window shows on its screen, as it was painted bit by bit into its backing store, rather than painted anew.
QImage onScreen(QWidget& window) {
    QPaintDevice* store = window.backingStore()->paintDevice();
    EXPECT_EQ(store->devType(), QInternal::Image);
    return static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32);
}

/// A live stage that fills its tiles, and a live bus for a self view over it, each with a first frame.
struct LiveStage {
    ZVVBusPtr stageBus;
    ZVVBusPtr selfBus;
    QWidget* tiles;
};

LiveStage liveStage(double cornerRadius) {
    const LiveStage scene{std::make_shared<ZVVFrameBus>(), std::make_shared<ZVVFrameBus>(), new QWidget};
    for (const auto& bus : {scene.stageBus, scene.selfBus}) bus->setState(ZVVState::live);
    scene.stageBus->publish(noise(PixelFormat::nv12Video, 320, 180));
    scene.selfBus->publish(noise(PixelFormat::nv12Full, 320, 180));
    (new QVBoxLayout(scene.tiles))
        ->addWidget(new ZVVideoView(ZVVideoView::Options{.bus = scene.stageBus, .cornerRadius = cornerRadius}));
    scene.tiles->layout()->setContentsMargins({});
    return scene;
}

// A rounded stage with room around its picture, and a rounded, mirrored inset beside it in the tree and above it,
// as the self view lies over the stage in a session. A frame of the stage repaints nothing beneath the inset's
// opaque picture, only its edge; a frame of the inset repaints the inset; and whichever has a new frame, the screen
// shows what painting the window whole would.
TEST(VideoView, AFrameOfTheStageRepaintsNothingBeneathTheOpaquePictureOverIt) {
    const auto [stageBus, selfBus, tiles] = liveStage(12);
    test::ViewHost host(tiles, QSize(300, 140));
    auto* inset =
        new ZVVideoView(ZVVideoView::Options{.bus = selfBus, .mirrored = true, .fill = true, .cornerRadius = 8}, tiles);
    inset->setGeometry(190, 80, 96, 54);
    inset->show();
    test::settleViews();
    PaintedRegion painted(inset);
    for (int step = 0; step < 6; ++step) {
        const bool selfFrame = step % 2 == 1;
        (void)painted.take();
        const auto seed = static_cast<std::uint32_t>(11 + 2 * step);
        if (selfFrame) {
            selfBus->publish(noise(PixelFormat::nv12Full, 320, 180, seed));
        } else {
            stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, seed));
        }
        test::settleViews();
        const QRegion repainted = painted.take();
        EXPECT_FALSE(repainted.isEmpty()) << step;
        EXPECT_EQ(repainted.contains(inset->rect().center()), selfFrame) << step;
        EXPECT_EQ(onScreen(host), host.picture(qRound(host.devicePixelRatioF()))) << step;
    }
}

// Where the inset over the stage is not painted as its picture is drawn, fading or disabled, or lies beneath the
// stage, a frame of the stage repaints what lies beneath it too: the screen shows what painting the window whole
// would.
TEST(VideoView, AFrameOfTheStageRepaintsBeneathAViewThatItShowsThrough) {
    enum class Inset { fading, disabled, beneath };
    for (const Inset kind : {Inset::fading, Inset::disabled, Inset::beneath}) {
        const auto [stageBus, selfBus, tiles] = liveStage(0);
        test::ViewHost host(tiles, QSize(300, 140));
        auto* holder = new QWidget(tiles);
        holder->setGeometry(150, 40, 140, 90);
        auto* inset = new ZVVideoView(ZVVideoView::Options{.bus = selfBus, .fill = true}, holder);
        inset->setGeometry(20, 20, 96, 54);
        holder->show();
        if (kind == Inset::fading) {
            auto* fade = new QGraphicsOpacityEffect;
            fade->setOpacity(0.5);
            inset->setGraphicsEffect(fade);
        }
        if (kind == Inset::disabled) {
            inset->setDisabledOpacity(0.5);
            inset->setEnabled(false);
        }
        if (kind == Inset::beneath) holder->lower();
        test::settleViews();
        for (int step = 0; step < 3; ++step) {
            stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, static_cast<std::uint32_t>(31 + step)));
            test::settleViews();
            EXPECT_EQ(onScreen(host), host.picture(qRound(host.devicePixelRatioF())))
                << static_cast<int>(kind) << " " << step;
        }
    }
}

// The inset over the stage cut off by its holder, and with an opaque panel over it, as each of them moves, hides or
// changes its place among the others between frames, and as a mask or updates turned off keep Qt from painting part
// or all of the inset: each frame of the stage shows what painting the window whole would.
TEST(VideoView, AFrameOfTheStageShowsWhatTheWholeWindowDoesAsWhatCutsOffOrCoversTheViewOverItMoves) {
    const auto [stageBus, selfBus, tiles] = liveStage(0);
    test::ViewHost host(tiles, QSize(300, 140));
    auto* holder = new QWidget(tiles);
    holder->setGeometry(150, 40, 140, 90);
    auto* inset = new ZVVideoView(ZVVideoView::Options{.bus = selfBus, .fill = true, .cornerRadius = 6}, holder);
    inset->setGeometry(20, 20, 96, 54);
    auto* panel = new QWidget(tiles);
    panel->setAutoFillBackground(true);
    panel->setPalette(QPalette(QColor(200, 40, 90)));
    panel->setGeometry(170, 70, 30, 20);
    holder->show();
    panel->show();
    test::settleViews();
    selfBus->publish(noise(PixelFormat::nv12Full, 320, 180, 5));
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"the inset half out of its holder", [&] { inset->move(80, 50); }},
        {"the holder smaller", [&] { holder->resize(110, 80); }},
        {"the panel over the inset", [&] { panel->move(235, 95); }},
        {"the panel beneath", [&] { panel->lower(); }},
        {"the panel above again", [&] { panel->raise(); }},
        {"the panel hidden", [&] { panel->hide(); }},
        {"the holder moved", [&] { holder->move(120, 20); }},
        {"the panel shown", [&] { panel->show(); }},
        {"the inset masked", [&] { inset->setMask(QRegion(inset->rect().adjusted(4, 4, -4, -4), QRegion::Ellipse)); }},
        {"the holder masked",
         [&] {
             inset->clearMask();
             holder->setMask(QRegion(0, 0, 100, 60));
         }},
        {"no mask", [&] { holder->clearMask(); }},
        {"the holder's updates off", [&] { holder->setUpdatesEnabled(false); }},
        {"the holder's updates on", [&] { holder->setUpdatesEnabled(true); }},
    };
    std::uint32_t seed = 41;
    for (const auto& [change, apply] : changes) {
        apply();
        test::settleViews();
        for (int step = 0; step < 2; ++step) {
            stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, seed++));
            test::settleViews();
            EXPECT_EQ(onScreen(host), host.picture(qRound(host.devicePixelRatioF()))) << change << " " << step;
        }
    }
}

/// A widget that paints itself with `paint`, antialiased.
class Painted : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QWidget&)>;

    explicit Painted(Paint paint, QWidget* parent = nullptr) : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, *this);
    }

private:
    Paint paint_;
};

/// Paints what shows every pixel's place: a gradient, outlines at fractions of a point and text, so that any part of
/// it rendered unlike the same part of the whole would show.
Painted* newGround(QWidget* parent = nullptr) {
    return new Painted(
        [](QPainter& painter, const QWidget& widget) {
            const QRect rect = widget.rect();
            QLinearGradient gradient(0, 0, rect.width(), rect.height() / 3.0);
            gradient.setColorAt(0, QColor(30, 60, 200));
            gradient.setColorAt(1, QColor(220, 140, 20));
            painter.fillRect(rect, gradient);
            painter.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
            painter.drawRoundedRect(QRectF(rect).adjusted(3.3, 2.7, -4.1, -3.6), 17.5, 17.5);
            painter.drawEllipse(QRectF(9.4, 6.2, rect.width() - 21.7, rect.height() - 11.9));
            painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap,
                             QStringLiteral("Take 3, the second verse ").repeated(12));
        },
        parent);
}

/// Asserts that the pixels of `view` that neither its picture nor its rounded outline touch are those that the
/// window paints there with the view hidden, painted over nothing into an image of its pixels, as the view sees it.
void expectShowsBeneath(test::ViewHost& host, ZVVideoView& view, const ZVVFrame& frame, bool fill, const char* step) {
    ASSERT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent)) << step;
    const int scale = qRound(host.devicePixelRatioF());
    const QImage shown = host.picture(scale);
    const QSize pixels = view.size() * scale;
    QImage beneath(pixels, ZVVRenderer::kTargetFormat);
    beneath.fill(Qt::transparent);
    beneath.setDevicePixelRatio(scale);
    view.hide();
    host.render(&beneath, {}, QRect(view.mapTo(&host, QPoint()), view.size()),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
    view.show();
    test::settleViews();
    QImage outline(pixels, QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    outline.setDevicePixelRatio(scale);
    QPainter painter(&outline);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(view.rect()), 12, 12);
    const QRect picture = ZVVRenderer::placed(frame, pixels, {.fill = fill});
    painter.setClipRect(QRectF(QPointF(picture.topLeft()) / scale, QSizeF(picture.size()) / scale));
    painter.fillPath(rounded, Qt::white);
    painter.end();
    const QPoint at = view.mapTo(&host, QPoint()) * scale;
    int compared = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (qAlpha(outline.pixel(x, y)) != 0) continue;
            ++compared;
            ASSERT_EQ(shown.pixel(at + QPoint(x, y)), beneath.pixel(x, y))
                << step << " at " << x << "," << y << (fill ? ", filled" : ", fitted");
        }
    }
    EXPECT_GT(compared, fill ? 80 : 2000) << step;
}

// A rounded picture that does not lie over video shows in its corners, and around it, what its holders paint there:
// each of those pixels is the one that the window paints there with the view hidden, however the picture is placed,
// after frames, a move and a frame, a picture of another shape that leaves more room around it, and a new size.
TEST(VideoView, ShowsBeneathItsCornersAndAroundItWhatTheWindowPaintsThere) {
    for (const bool fill : {false, true}) {
        auto* ground = newGround();
        const ZVVBusPtr bus = liveBus();
        auto* stage = new ZVVideoView(ZVVideoView::Options{.bus = bus, .fill = fill, .cornerRadius = 12}, ground);
        stage->setGeometry(17, 13, 260, 120);
        test::ViewHost host(ground, QSize(300, 160));
        test::settleViews();
        const auto expectBeneath = [&](const char* step) {
            expectShowsBeneath(host, *stage, *bus->lastFrame(), fill, step);
        };
        expectBeneath("shown");
        bus->publish(stripes());
        test::settleViews();
        expectBeneath("a frame");
        stage->move(23, 19);
        bus->publish(stripes());
        test::settleViews();
        expectBeneath("moved");
        bus->publish(noise(PixelFormat::nv12Video, 160, 120));
        test::settleViews();
        expectBeneath("a picture of 4:3");
        stage->resize(231, 127);
        test::settleViews();
        expectBeneath("resized");
    }
}

/// A card of its own colours, as the stage's content that is not video is.
Painted* newCard(QWidget* parent) {
    return new Painted(
        [](QPainter& painter, const QWidget& widget) {
            const QRect rect = widget.rect();
            QRadialGradient gradient(QPointF(rect.width() / 2.0, rect.height() / 2.0), rect.width() / 2.0);
            gradient.setColorAt(0, QColor(40, 32, 28));
            gradient.setColorAt(1, QColor(120, 20, 90));
            painter.fillRect(rect, gradient);
            painter.setPen(QPen(QColor(0, 230, 160), 1.5));
            painter.drawEllipse(QRectF(5.4, 4.2, rect.width() - 13.7, rect.height() - 9.9));
        },
        parent);
}

/// Paints a colour that lets what lies beneath show through, darker towards its top, as the stage's shade does.
class Shade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(14, 11, 9, 170));
        gradient.setColorAt(0.4, QColor(14, 11, 9, 0));
        QPainter(this).fillRect(rect(), gradient);
    }
};

// What the widgets beneath a rounded view paint shows in its corners and around it, as it does with the view hidden:
// the self view lies in a holder of its own over the stage's content, a card with a circle on it, and over the
// stage's shade within that holder, neither of which holds the view. Each of them reaches into the view's corners.
TEST(VideoView, ShowsBeneathItsCornersWhatTheWidgetsPaintedBeforeItPaint) {
    for (const bool fill : {false, true}) {
        auto* ground = newGround();
        auto* card = newCard(ground);
        card->setGeometry(0, 0, 300, 160);
        auto* circle = new Shade(card);
        circle->setGeometry(12, 8, 60, 60);
        auto* holder = new QWidget(ground);
        holder->setGeometry(0, 0, 300, 160);
        auto* shade = new Shade(holder);
        shade->setGeometry(0, 0, 300, 160);
        const ZVVBusPtr bus = liveBus();
        auto* self = new ZVVideoView(ZVVideoView::Options{.bus = bus, .fill = fill, .cornerRadius = 12}, holder);
        self->setGeometry(17, 13, 208, 117);
        test::ViewHost host(ground, QSize(300, 160));
        test::settleViews();
        expectShowsBeneath(host, *self, *bus->lastFrame(), fill, "shown");
        self->move(29, 21);
        bus->publish(stripes());
        test::settleViews();
        expectShowsBeneath(host, *self, *bus->lastFrame(), fill, "moved");
        circle->hide();
        // What lies beneath is captured anew at least once a second, or when the view moves.
        self->move(17, 13);
        bus->publish(stripes());
        test::settleViews();
        expectShowsBeneath(host, *self, *bus->lastFrame(), fill, "the circle gone");
    }
}

/// Fills its rectangle but for an edge with a colour that lets what lies beneath show through.
class Veil : public QWidget {
public:
    using QWidget::QWidget;
    QColor colour = QColor(255, 255, 0, 90);

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect().adjusted(2, 2, -3, -3), colour); }
};

// However little of the window repaints, a picture drawn where it is painted is written only within what the paint
// covers: a veil over the stage alone, a few of its pixels, many rectangles of the stage, the inset over it moved,
// what holds them scrolled. The window's own image then shows what painting it whole into a pixmap gives, which the
// views never write straight. The stage, rounded, lies partly off the window.
TEST(VideoView, WritesItsPictureOnlyWithinWhatEachPaintCovers) {
    for (const bool fill : {false, true}) {
        auto* root = new QWidget;
        root->setFixedSize(310, 170);
        const auto [stageBus, selfBus, tiles] = liveStage(12);
        tiles->setParent(root);
        tiles->setGeometry(-37, -11, 301, 143);
        auto* stage = tiles->findChild<ZVVideoView*>();
        stage->setFill(fill);
        auto* inset = new ZVVideoView(
            ZVVideoView::Options{.bus = selfBus, .mirrored = true, .fill = true, .cornerRadius = 8}, root);
        inset->setGeometry(181, 93, 97, 55);
        auto* veil = new Veil(stage);
        veil->setGeometry(40, 20, 61, 33);
        test::ViewHost host(root);
        test::settleViews();
        std::mt19937 random(9);
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"a frame of the stage", [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 41)); }},
            {"the veil alone",
             [&] {
                 veil->colour = QColor(0, 255, 255, 130);
                 veil->update();
             }},
            {"a few of the veil's pixels",
             [&] {
                 veil->update(5, 5, 7, 3);
                 veil->update(30, 20, 9, 9);
             }},
            {"many rectangles of the stage",
             [&] {
                 QRegion region;
                 for (int i = 0; i < 60; ++i) {
                     region += QRect(static_cast<int>(random() % 300), static_cast<int>(random() % 140),
                                     1 + static_cast<int>(random() % 37), 1 + static_cast<int>(random() % 23));
                 }
                 stage->update(region);
             }},
            {"the inset moved", [&] { inset->move(inset->pos() + QPoint(-23, -7)); }},
            {"scrolled", [&] { root->scroll(3, 2); }},
        };
        for (const auto& [what, step] : steps) {
            step();
            test::settleViews();
            const QImage painted = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(onScreen(host).copy(painted.rect()), painted) << what << (fill ? ", filled" : "");
        }
    }
}

/// A kept drawing over the stage: bands of one colour a row that fade, as the stage's shades do, and a ring whose
/// antialiased edge blends pixel by pixel.
Canvas* keptOver(QWidget* parent, const QRect& place, QColor colour) {
    auto* layer = new Canvas(
        {},
        [colour](QPainter& painter, const QRectF& bounds) {
            QLinearGradient fade(0, 0, 0, bounds.height() / 3);
            fade.setStops({{0, colour}, {1, Qt::transparent}});
            painter.fillRect(QRectF(0, 0, bounds.width(), bounds.height() / 3).toRect(), fade);
            painter.setPen(QPen(colour, 2.5));
            painter.drawEllipse(bounds.adjusted(4, bounds.height() / 2, -7, -3));
        },
        parent);
    layer->setKeepsPainting(true);
    layer->setGeometry(place);
    return layer;
}

// What is kept over a picture drawn where it is painted is laid over it pixel by pixel in the window's image, as Qt
// lays it when the window is painted whole into a pixmap, which writes nothing straight: over the stage lie a kept
// layer at once, one within a plain holder, one partly beneath a veil, one hidden, one faded by an effect, one
// beneath the stage, and the inset with a trim kept over it.
TEST(VideoView, LaysWhatIsKeptOverItsPictureAsQtLaysItOverTheWholePainting) {
    for (const double radius : {0.0, 12.0}) {
        auto* root = new QWidget;
        root->setFixedSize(310, 170);
        auto* beneath = keptOver(root, {10, 10, 200, 90}, QColor(0, 0, 255, 160));
        const auto [stageBus, selfBus, tiles] = liveStage(radius);
        tiles->setParent(root);
        tiles->setGeometry(-17, -5, 301, 143);
        auto* stage = tiles->findChild<ZVVideoView*>();
        Canvas* shade = keptOver(stage, stage->rect(), QColor(20, 10, 0, 110));
        auto* holder = new QWidget(root);
        holder->setGeometry(30, 40, 150, 80);
        keptOver(holder, {5, 5, 120, 70}, QColor(200, 40, 90, 200));
        auto* veil = new Veil(root);
        veil->setGeometry(150, 20, 50, 60);
        Canvas* underVeil = keptOver(root, {140, 10, 100, 90}, QColor(90, 200, 40, 120));
        keptOver(root, {0, 0, 100, 100}, Qt::white)->hide();
        Canvas* faded = keptOver(root, {200, 0, 100, 60}, QColor(255, 255, 255, 140));
        auto* fade = new QGraphicsOpacityEffect;
        fade->setOpacity(0.6);
        faded->setGraphicsEffect(fade);
        beneath->lower();
        auto* inset = new ZVVideoView(
            ZVVideoView::Options{.bus = selfBus, .mirrored = true, .fill = true, .cornerRadius = 8}, root);
        inset->setGeometry(181, 93, 97, 55);
        keptOver(inset, inset->rect(), QColor(255, 255, 0, 100));
        test::ViewHost host(root);
        test::settleViews();
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"a frame of the stage", [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 51)); }},
            {"another", [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 52)); }},
            {"a frame of the inset", [&] { selfBus->publish(noise(PixelFormat::nv12Full, 320, 180, 53)); }},
            {"the shade drawn anew", [&] { shade->redraw(); }},
            {"a few of the shade's pixels", [&] { shade->update(40, 2, 30, 9); }},
            {"the veil moved", [&] { veil->move(veil->pos() + QPoint(-31, 12)); }},
            {"a frame after it", [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 54)); }},
            {"the layer under the veil hidden",
             [&] {
                 underVeil->hide();
                 stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 55));
             }},
            {"the inset moved", [&] { inset->move(inset->pos() + QPoint(-40, -9)); }},
            {"a frame of each",
             [&] {
                 stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 56));
                 selfBus->publish(noise(PixelFormat::nv12Full, 320, 180, 57));
             }},
        };
        for (const auto& [what, step] : steps) {
            step();
            test::settleViews();
            const QImage painted = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(onScreen(host).copy(painted.rect()), painted) << what << ", radius " << radius;
        }
    }
}

// A kept drawing beneath an opaque picture is not laid where the picture covers it, for the picture is painted over it
// there: but where the picture's corners are rounded off, where it fades, where it lies off its holder or beneath the
// drawing, and where a drawing lies above it, what is laid is what painting the window whole gives. So it is as the
// picture is masked, its updates are off, it moves by a point, loses its frame or waits for its first, and as the
// drawing or the picture has a window of its own or lies under an effect that leaves it whole, painted straight on.
TEST(VideoView, LaysAKeptDrawingBeneathAnOpaquePictureOnlyWhereThePictureLeavesItShowing) {
    auto* root = new QWidget;
    root->setFixedSize(310, 170);
    const auto [stageBus, selfBus, tiles] = liveStage(12);
    tiles->setParent(root);
    tiles->setGeometry(0, 0, 300, 150);
    auto* stage = tiles->findChild<ZVVideoView*>();
    Canvas* shade = keptOver(stage, stage->rect(), QColor(20, 10, 0, 110));
    auto* holder = new QWidget(root);
    holder->setGeometry(150, 60, 140, 90);
    auto* inset = new ZVVideoView(
        ZVVideoView::Options{.bus = selfBus, .mirrored = true, .fill = true, .cornerRadius = 8}, holder);
    inset->setGeometry(31, 33, 97, 55);
    keptOver(inset, inset->rect(), QColor(255, 255, 0, 100));
    keptOver(root, {170, 80, 90, 50}, QColor(90, 200, 40, 120));
    test::ViewHost host(root);
    test::settleViews();
    // Drawn into anything but its window, the drawing is whole, whatever lies over it there.
    const QImage alone = shade->grab().toImage();
    holder->hide();
    EXPECT_EQ(shade->grab().toImage(), alone);
    holder->show();
    test::settleViews();
    std::uint32_t seed = 60;
    const auto selfFrame = [&] { selfBus->publish(noise(PixelFormat::nv12Full, 320, 180, ++seed)); };
    const ZVVBusPtr freshBus = std::make_shared<ZVVFrameBus>();
    freshBus->setState(ZVVState::live);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a frame of the inset", selfFrame},
        {"a frame of the stage", [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 71)); }},
        {"the inset faded",
         [&] {
             auto* fade = new QGraphicsOpacityEffect;
             fade->setOpacity(0.5);
             inset->setGraphicsEffect(fade);
             selfFrame();
         }},
        {"a frame of it faded", selfFrame},
        {"its holder faded instead",
         [&] {
             inset->setGraphicsEffect(nullptr);
             auto* fade = new QGraphicsOpacityEffect;
             fade->setOpacity(0.7);
             holder->setGraphicsEffect(fade);
             selfFrame();
         }},
        {"clear again",
         [&] {
             holder->setGraphicsEffect(nullptr);
             selfFrame();
         }},
        {"half out of its holder",
         [&] {
             inset->move(90, 50);
             selfFrame();
         }},
        {"beneath the stage's holder",
         [&] {
             holder->stackUnder(tiles);
             selfFrame();
         }},
        {"above it again",
         [&] {
             holder->raise();
             selfFrame();
         }},
        {"the stage's holder under an effect that leaves it whole",
         [&] {
             auto* fade = new QGraphicsOpacityEffect;
             fade->setOpacity(1);
             tiles->setGraphicsEffect(fade);
             selfFrame();
         }},
        {"a frame of the stage so", [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 73)); }},
        {"and the inset's",
         [&] {
             tiles->setGraphicsEffect(nullptr);
             auto* fade = new QGraphicsOpacityEffect;
             fade->setOpacity(1);
             inset->setGraphicsEffect(fade);
             selfFrame();
         }},
        {"the inset masked",
         [&] {
             inset->setGraphicsEffect(nullptr);
             inset->setMask(QRegion(inset->rect().adjusted(10, 5, -30, -9), QRegion::Ellipse));
             selfFrame();
         }},
        {"its updates off",
         [&] {
             inset->clearMask();
             inset->setUpdatesEnabled(false);
             shade->update();
             selfFrame();
         }},
        {"on again",
         [&] {
             inset->setUpdatesEnabled(true);
             selfFrame();
         }},
        {"moved by a point with a frame",
         [&] {
             inset->move(inset->pos() + QPoint(1, 1));
             selfFrame();
         }},
        {"and back without one", [&] { inset->move(inset->pos() - QPoint(1, 0)); }},
        {"a frame lost",
         [&] {
             selfBus->publish(nullptr);
             shade->update();
         }},
        {"held",
         [&] {
             selfFrame();
             selfBus->setState(ZVVState::held);
         }},
        {"reconnecting",
         [&] {
             selfBus->setState(ZVVState::reconnecting);
             shade->update();
         }},
        {"live again",
         [&] {
             selfBus->setState(ZVVState::live);
             selfFrame();
         }},
        {"on a bus with no frame yet",
         [&] {
             inset->setBus(freshBus);
             shade->update();
         }},
        {"its first frame", [&] { freshBus->publish(noise(PixelFormat::nv12Full, 320, 180, 90)); }},
        {"back on its bus",
         [&] {
             inset->setBus(selfBus);
             selfFrame();
         }},
        {"the shade in a window of its own",
         [&] {
             (void)shade->winId();
             selfFrame();
         }},
        {"and the inset",
         [&] {
             (void)inset->winId();
             selfFrame();
         }},
        {"a frame of the stage then", [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 74)); }},
        {"hidden", [&] { inset->hide(); }},
        {"shown", [&] { inset->show(); }},
        {"a frame of each",
         [&] {
             stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, 72));
             selfFrame();
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        test::settleViews();
        const QImage painted = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(onScreen(host).copy(painted.rect()), painted) << what;
    }
}

// An effect on a view or on what holds it lays the picture over what lies beneath it, faded, or blurred past the
// picture's edges, so the view is not opaque then, and a frame repaints the whole of a blurred view, over which the
// blur spreads each change. The stage is blurred as the session dims it when the link is poor, and faded as a new
// stage fades in; the effects come after the view has become opaque, with and without a frame after them, and go
// again. After each step the screen shows what painting the window whole gives.
TEST(VideoView, ShowsWhatLiesBeneathAPictureThatAnEffectFadesOrBlurs) {
    for (const double radius : {0.0, 12.0}) {
        const auto [stageBus, selfBus, tiles] = liveStage(radius);
        test::ViewHost host(tiles, QSize(300, 140));
        auto* stage = tiles->findChild<ZVVideoView*>();
        test::settleViews();
        std::uint32_t seed = 80;
        const auto frame = [&] { stageBus->publish(noise(PixelFormat::nv12Video, 320, 180, ++seed)); };
        const auto blur = [](QWidget* widget, double blurRadius) {
            auto* effect = new QGraphicsBlurEffect;
            effect->setBlurRadius(blurRadius);
            widget->setGraphicsEffect(effect);
        };
        const auto fade = [](QWidget* widget, double opacity) {
            auto* effect = new QGraphicsOpacityEffect;
            effect->setOpacity(opacity);
            widget->setGraphicsEffect(effect);
        };
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"a frame", frame},
            {"its holder blurred", [&] { blur(tiles, 4); }},
            {"a frame blurred", frame},
            {"another", frame},
            {"the stage blurred instead",
             [&] {
                 tiles->setGraphicsEffect(nullptr);
                 blur(stage, 6);
                 frame();
             }},
            {"a frame of it", frame},
            {"clear",
             [&] {
                 stage->setGraphicsEffect(nullptr);
                 frame();
             }},
            {"its holder faded", [&] { fade(tiles, 0.5); }},
            {"a frame faded", frame},
            {"faded further",
             [&] {
                 fade(tiles, 0.2);
                 frame();
             }},
            {"clear again",
             [&] {
                 tiles->setGraphicsEffect(nullptr);
                 frame();
             }},
            {"a frame after it", frame},
            // As a new stage fades in while the link is poor: the blur lies on its holder, the fade on the stage.
            {"faded within its blurred holder",
             [&] {
                 blur(tiles, 4);
                 fade(stage, 0.5);
                 frame();
             }},
            {"a frame of both", frame},
            {"both cleared",
             [&] {
                 stage->setGraphicsEffect(nullptr);
                 tiles->setGraphicsEffect(nullptr);
                 frame();
             }},
        };
        for (const auto& [what, step] : steps) {
            step();
            test::settleViews();
            const QImage shown = onScreen(host).copy();
            EXPECT_EQ(shown, host.picture(qRound(host.devicePixelRatioF()))) << what << ", radius " << radius;
        }
    }
}

TEST(FaceFocus, MovesTowardTheLargestFaceAndDriftsBack) {
    test::ManualClock clock;
    const ZVVBusPtr bus = liveBus();
    std::vector<QRectF> faces = {{0.8, 0.1, 0.1, 0.1}, {0.1, 0.2, 0.2, 0.2}};
    const auto focus = std::make_shared<ZVVFaceFocus>(bus, [&faces](const ZVVFrame&) { return faces; }, clock);
    const ZVVideoView view({.bus = bus, .fill = true, .focus = focus});
    ASSERT_TRUE(test::spinUntil([&] { return focus->found() == 1; }));
    EXPECT_EQ(view.focusPoint(), QPointF(0.395, 0.423));

    faces.clear();
    bus->refresh();
    clock.advance(0.25);
    bus->setState(ZVVState::held);
    clock.advance(0.25);
    bus->refresh();
    test::drain();
    EXPECT_EQ(focus->searches(), 1);
    bus->setState(ZVVState::live);
    EXPECT_TRUE(test::spinUntil([&] { return view.focusPoint() == QPointF(0.43175, 0.44995); }));
}

TEST(FaceFinder, FindsADrawnFaceHoweverTheFrameIsTurned) {
    QImage sketch(80, 45, QImage::Format_RGB32);
    sketch.fill(qRgb(70, 70, 70));
    QPainter painter(&sketch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const struct {
        QRectF area;
        int grey;
    } features[] = {{{8, 5, 26, 34}, 190},    {{12, 15, 7, 1.5}, 90}, {{23, 15, 7, 1.5}, 90}, {{12.5, 17.5, 6, 3}, 60},
                    {{23.5, 17.5, 6, 3}, 60}, {{20, 17, 2, 8}, 220},  {{18, 25, 6, 2}, 120},  {{16, 30, 10, 2.5}, 90}};
    for (const auto& [area, grey] : features) {
        painter.setBrush(QColor(grey, grey, grey));
        painter.drawEllipse(area);
    }
    const QImage scene = sketch.scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    for (const int rotation : {0, 90, 180, 270}) {
        const auto faces = findFaces(*test::frameOf(scene.transformed(QTransform().rotate(-rotation)), rotation));
        ASSERT_EQ(faces.size(), 1U) << rotation;
        EXPECT_NEAR(faces[0].center().x(), 0.26, 0.05);
    }
    EXPECT_TRUE(findFaces(*stripes()).empty());
}

TEST(VideoWindow, ShowsItsOverlaysAndComesBackWhereItWas) {
    const auto bus = std::make_shared<ZVVFrameBus>();
    UserDefaults defaults;
    QWidget* placeholder = nullptr;
    auto video = std::make_unique<ZVVideoWindow>(
        ZVVideoWindow::Options{.bus = bus, .autosave = "Video", .placeholder = [&] { return placeholder = new View; }},
        defaults);
    video->show();
    test::settleViews();
    EXPECT_EQ(video->window()->size(), QSize(960, 540));
    EXPECT_TRUE(video->placeholderShown() && placeholder->isVisible());
    bus->setState(ZVVState::reconnecting);
    test::settleViews();
    EXPECT_TRUE(video->reconnectShown() && !placeholder->isVisible());

    video->window()->resize(400, 300);
    test::settleViews();
    video->close();
    EXPECT_EQ(bus->sinkCount(), 0U);
    video->setTitle("Anna");
    video->show();
    EXPECT_EQ(video->window()->size(), QSize(400, 300));
    EXPECT_EQ(video->window()->windowTitle(), "Anna");

    video->onClose = [&] { video.reset(); };
    video->window()->close();
    test::settleViews();
    EXPECT_FALSE(video);
    EXPECT_EQ(ZVVideoWindow::frameOn({0, 0, 1440, 900}), QRect(80, 90, 1280, 720));
    EXPECT_EQ(ZVVideoWindow::frameOn({0, 0, 1024, 700}), QRect(0, 0, 1024, 700));
}

// Minimised by the window manager, a video window draws none of the frames that arrive, and shows the latest when
// it is shown again. Under the thread sanitizer its copy on the display exits with the sanitizer's status for a race
// within Qt, which docs/testing.md shows; it is left to fail there rather than hide races of ours with Qt's.
TEST(VideoWindow, DrawsNothingWhileMinimisedAndTheLatestFrameWhenShownAgain) {
    if (!test::onRealDisplay()) return;
    const auto solid = [](QRgb colour) {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(colour);
        return test::frameOf(image);
    };
    const auto bus = std::make_shared<ZVVFrameBus>();
    bus->setState(ZVVState::live);
    bus->publish(solid(kRed));
    UserDefaults defaults;
    ZVVideoWindow video({.bus = bus}, defaults);
    video.show();
    QWidget* window = video.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60'000));
    const auto* view = window->findChild<ZVVMetalView*>();
    const auto shows = [&](QRgb colour) {
        const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
        return (shown.pixel(shown.rect().center()) | 0xFF000000) == colour;
    };
    ASSERT_TRUE(test::spinUntil([&] { return shows(kRed); }));

    const std::string id = std::to_string(window->winId());
    test::xdotool({"windowminimize", id});
    ASSERT_TRUE(test::spinUntil([&] { return window->isMinimized(); }));
    const std::uint64_t drawn = view->framesDrawn();
    for (const QRgb colour : {kGreen, kBlue}) {
        bus->publish(solid(colour));
        test::settleViews();
    }
    EXPECT_EQ(view->framesDrawn(), drawn);

    test::xdotool({"windowactivate", id});
    ASSERT_TRUE(test::spinUntil([&] { return !window->isMinimized() && shows(kBlue); }));
    EXPECT_EQ(view->framesDrawn(), drawn + 1);
}

TEST(VideoWindow, AClosedWindowKeepsWhatItsViewsReadUntilTheyAreGone) {
    const auto bus = std::make_shared<ZVVFrameBus>();
    UserDefaults defaults;
    auto model = std::make_shared<Observable<bool>>(false);
    const std::weak_ptr<Observable<bool>> watched = model;
    Observable<bool>& changing = *model;
    int reads = 0;
    auto placeholder = [model, &reads] {
        auto* view = new View;
        observe(view, [&reads, &read = *model] {
            static_cast<void>(read());
            ++reads;
        });
        return view;
    };
    auto video = std::make_unique<ZVVideoWindow>(
        ZVVideoWindow::Options{.bus = bus, .placeholder = std::move(placeholder)}, defaults);
    model.reset();
    video->show();
    test::settleViews();

    // As when a session ends: the window closes, its owner lets it go, and the model changes once more.
    video->onClose = [&] { video.reset(); };
    video->window()->close();
    ASSERT_FALSE(video);
    ASSERT_FALSE(watched.expired()) << "the placeholder still reads it";
    changing.set(true);
    test::settleViews();
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace zv
