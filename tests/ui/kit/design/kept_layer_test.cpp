#include "ui/kit/design/kept_layer.h"
#include "ui/kit/design/pixel_loops.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zv {
namespace {

/// Every premultiplied pixel of grey levels (each level at most its alpha), each laid over every grey level.
std::vector<std::pair<QRgb, int>> everyBlend(bool sourceRunsLong) {
    std::vector<QRgb> sources;
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int level = 0; level <= alpha; ++level) sources.push_back(qRgba(level, level, level, alpha));
    }
    std::vector<std::pair<QRgb, int>> blends;
    blends.reserve(sources.size() * 256);
    for (int outer = 0; outer < (sourceRunsLong ? static_cast<int>(sources.size()) : 256); ++outer) {
        for (int inner = 0; inner < (sourceRunsLong ? 256 : static_cast<int>(sources.size())); ++inner)
            blends.emplace_back(sourceRunsLong ? sources[outer] : sources[inner], sourceRunsLong ? inner : outer);
    }
    return blends;
}

/// The drawing and what lies beneath it, `width` pixels a row: each pair's pixels at one place.
std::pair<QImage, QImage> imagesOf(const std::vector<std::pair<QRgb, QRgb>>& blends, QImage::Format format,
                                   int width = 1024) {
    const int height = static_cast<int>((blends.size() + width - 1) / width);
    QImage source(width, height, QImage::Format_ARGB32_Premultiplied);
    QImage target(width, height, format);
    source.fill(0);
    target.fill(0);
    for (std::size_t index = 0; index < blends.size(); ++index) {
        const int x = static_cast<int>(index % width);
        const int y = static_cast<int>(index / width);
        reinterpret_cast<QRgb*>(source.scanLine(y))[x] = blends[index].first;
        reinterpret_cast<QRgb*>(target.scanLine(y))[x] = blends[index].second;
    }
    return {source, target};
}

std::pair<QImage, QImage> imagesOf(const std::vector<std::pair<QRgb, int>>& blends, QImage::Format format) {
    std::vector<std::pair<QRgb, QRgb>> pixels;
    pixels.reserve(blends.size());
    for (const auto& [source, level] : blends) {
        pixels.emplace_back(source, format == QImage::Format_RGB32 ? qRgb(level, level, level)
                                                                   : qRgba(level, level, level, level));
    }
    return imagesOf(pixels, format);
}

/// The builds of the loops that this processor can run.
std::vector<PixelLoops> buildsHere() {
    if (hasAvx2()) return {PixelLoops::plain, PixelLoops::avx2};
    return {PixelLoops::plain};
}

const char* nameOf(PixelLoops loops) {
    return loops == PixelLoops::avx2 ? "AVX2's build" : "the plain build";
}

/// `layer` laid over `pixels` of a copy of `beneath` by the loops of `loops`.
QImage laid(const KeptLayer& layer, const QImage& beneath, QPoint origin, const QRegion& pixels, PixelLoops loops) {
    QImage target = beneath.copy();
    layer.paintPixels(target, origin, pixels, loops);
    return target;
}

// A run of one colour is blended without reading the drawing, a mixed run from it, and an opaque one copied: each
// pixel as Qt's raster engine lays it, over windows and images with and without alpha, by each build of the loops.
TEST(KeptLayer, LaysEveryPixelOverEveryLevelAsQtDoes) {
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const bool sourceRunsLong : {true, false}) {
            const auto [source, target] = imagesOf(everyBlend(sourceRunsLong), format);
            QImage expected = target.copy();
            {
                QPainter painter(&expected);
                painter.drawImage(0, 0, source);
            }
            KeptLayer layer;
            layer.keep(source);
            for (const PixelLoops loops : buildsHere()) {
                EXPECT_TRUE(laid(layer, target, {}, QRegion(target.rect()), loops) == expected)
                    << format << " " << sourceRunsLong << ", " << nameOf(loops);
            }
        }
    }
}

// Laid through a painter at one and two pixels a point, at an offset, over some rectangles only: the pixels within
// them are Qt's, and none beyond them changes.
TEST(KeptLayer, PaintsOnlyTheRegionAsQtDoesAtEachScale) {
    std::mt19937 random(7);
    for (const int scale : {1, 2}) {
        QImage drawing(QSize(90, 60) * scale, QImage::Format_ARGB32_Premultiplied);
        drawing.setDevicePixelRatio(scale);
        drawing.fill(Qt::transparent);
        {
            QPainter painter(&drawing);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillRect(QRect(0, 0, 90, 20), QColor(10, 20, 30, 120));
            painter.setBrush(QColor(200, 40, 90));
            painter.drawEllipse(QRectF(20.5, 10.25, 50, 40));
            painter.setPen(QPen(QColor(255, 255, 255, 80), 1.5));
            painter.drawRoundedRect(QRectF(2, 2, 86, 56), 14, 14);
        }
        QImage beneath(QSize(120, 90) * scale, QImage::Format_RGB32);
        beneath.setDevicePixelRatio(scale);
        for (int y = 0; y < beneath.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(beneath.scanLine(y));
            for (int x = 0; x < beneath.width(); ++x) row[x] = qRgb(random() & 0xFF, random() & 0xFF, random() & 0xFF);
        }
        const QRegion region = QRegion(12, 9, 40, 30) + QRegion(60, 30, 45, 50) + QRegion(0, 70, 120, 3);
        const QPoint at(11, 7);
        QImage expected = beneath.copy();
        {
            QPainter painter(&expected);
            for (const QRect& part : region) {
                painter.setClipRect(part);
                painter.drawImage(at, drawing);
            }
        }
        KeptLayer layer;
        layer.keep(drawing, at);
        {
            QPainter painter(&beneath);
            layer.paint(painter, region);
        }
        EXPECT_TRUE(beneath == expected) << scale;
    }
}

/// Every level of one channel up to its pixel's alpha, laid over every level, with the other channels and the alpha
/// byte beneath each taking their own levels: coloured pixels, the alpha byte of an opaque image included.
std::vector<std::pair<QRgb, QRgb>> everyColouredBlend(bool sourceRunsLong) {
    std::vector<std::pair<QRgb, QRgb>> blends;
    blends.reserve(32896 * 256);
    const auto beneath = [](int level) {
        return qRgba(level, 255 - level, (level * 73 + 19) & 0xFF, (level * 149 + 71) & 0xFF);
    };
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int level = 0; level <= alpha; ++level) {
            const QRgb source = qRgba(level, alpha - level, (level * 37) % (alpha + 1), alpha);
            for (int under = 0; under < 256; ++under) blends.emplace_back(source, beneath(under));
        }
    }
    if (!sourceRunsLong) {
        std::mt19937 random(3);
        std::shuffle(blends.begin(), blends.end(), random);
    }
    return blends;
}

TEST(KeptLayer, LaysColouredPixelsOverEveryByteAsQtDoes) {
    constexpr int kWidth = 1021;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const bool sourceRunsLong : {true, false}) {
            auto [source, target] = imagesOf(everyColouredBlend(sourceRunsLong), format, kWidth);
            QImage expected = target.copy();
            {
                QPainter painter(&expected);
                painter.drawImage(0, 0, source);
            }
            KeptLayer layer;
            layer.keep(source);
            for (const PixelLoops loops : buildsHere()) {
                EXPECT_TRUE(laid(layer, target, {}, QRegion(target.rect()), loops) == expected)
                    << format << " " << sourceRunsLong << ", " << nameOf(loops);
            }
            {
                QPainter painter(&target);
                layer.paint(painter, QRegion(target.rect()));
            }
            EXPECT_TRUE(target == expected) << format << " " << sourceRunsLong;
        }
    }
}

/// Runs of `longest` pixels at most: clear, opaque, of one colour, of a few alphas and of any.
QImage randomDrawing(std::mt19937& random, QSize size, int scale, int longest = 40) {
    QImage drawing(size * scale, QImage::Format_ARGB32_Premultiplied);
    drawing.setDevicePixelRatio(scale);
    drawing.fill(0);
    const auto premultiplied = [&](int alpha) {
        const auto level = [&] { return alpha == 0 ? 0 : static_cast<int>(random() % (alpha + 1)); };
        return qRgba(level(), level(), level(), alpha);
    };
    const int alphas[] = {0, 1, 2, 127, 128, 253, 254, 255};
    for (int y = 0; y < drawing.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(drawing.scanLine(y));
        for (int x = 0; x < drawing.width();) {
            const int length = 1 + static_cast<int>(random() % longest);
            const int kind = static_cast<int>(random() % 5);
            const QRgb even = premultiplied(alphas[random() % 8]);
            for (int end = std::min(drawing.width(), x + length); x < end; ++x) {
                switch (kind) {
                case 0: row[x] = 0; break;
                case 1: row[x] = premultiplied(255); break;
                case 2: row[x] = even; break;
                case 3: row[x] = premultiplied(alphas[random() % 8]); break;
                default: row[x] = premultiplied(static_cast<int>(random() % 256)); break;
                }
            }
        }
    }
    return drawing;
}

QImage randomImage(std::mt19937& random, QSize size, QImage::Format format, int scale) {
    QImage image(size * scale, format);
    image.setDevicePixelRatio(scale);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = static_cast<QRgb>(random());
    }
    return image;
}

QRegion randomRegion(std::mt19937& random, int reach) {
    QRegion region;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(random() % (reach + 20)) - 10;
        const int y = static_cast<int>(random() % (reach + 20)) - 10;
        region += QRect(x, y, 1 + static_cast<int>(random() % reach), 1 + static_cast<int>(random() % reach));
    }
    return region;
}

void paintAsBefore(QPainter& painter, const QRegion& region, QPoint at, const QImage& drawing) {
    for (const QRect& part : region) {
        painter.setClipRect(part);
        painter.drawImage(at, drawing);
    }
}

// Drawings of odd sizes, laid partly off the image, over regions partly outside it, through translations of whole
// pixels (half a point at two pixels a point), with one layer kept anew each time: only Qt's pixels change.
TEST(KeptLayer, LaysAtEveryPlaceAsQtDoes) {
    std::mt19937 random(11);
    KeptLayer layer; // kept anew each round
    for (int round = 0; round < 600; ++round) {
        const int scale = 1 + static_cast<int>(round % 2);
        const auto format = round % 4 < 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        const QSize drawingSize(1 + static_cast<int>(random() % 45), 1 + static_cast<int>(random() % 30));
        const QImage drawing = randomDrawing(random, drawingSize, scale);
        const QSize targetSize(1 + static_cast<int>(random() % 50), 1 + static_cast<int>(random() % 40));
        const QImage beneath = randomImage(random, targetSize, format, scale);
        const QPoint at(static_cast<int>(random() % 70) - 30, static_cast<int>(random() % 60) - 25);
        const QRegion region = randomRegion(random, 50);
        const double shift = scale == 2 && random() % 2 ? 0.5 : static_cast<int>(random() % 9) - 4;
        const bool hints = random() % 2;
        layer.keep(drawing, at);
        QImage expected = beneath.copy();
        QImage actual = beneath.copy();
        for (QImage* image : {&expected, &actual}) {
            QPainter painter(image);
            if (hints) painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            painter.translate(shift, -shift);
            if (image == &expected) {
                paintAsBefore(painter, region & layer.covers(), at, drawing);
            } else {
                layer.paint(painter, region);
            }
        }
        ASSERT_TRUE(actual == expected) << round;
    }
}

// Runs of every length up to a few hundred pixels, begun and cut off at every column, laid by each build of the
// loops: the plain build's four pixels at a time, which AVX2's leaves only the last few of a run, lays each pixel as
// Qt does too.
TEST(KeptLayer, LaysLongRunsCutAnywhereByEachBuildAsQtDoes) {
    std::mt19937 random(13);
    KeptLayer layer;
    for (int round = 0; round < 200; ++round) {
        const auto format = round % 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        const QSize size(8 + static_cast<int>(random() % 600), 1 + static_cast<int>(random() % 6));
        layer.keep(randomDrawing(random, size, 1, 300));
        const QImage beneath = randomImage(random, size + QSize(16, 0), format, 1);
        const QPoint origin(static_cast<int>(random() % 16), 0);
        QRegion pixels;
        for (int y = 0; y < size.height(); ++y) {
            const int left = static_cast<int>(random() % (size.width() + 16));
            pixels += QRect(left, y, 1 + static_cast<int>(random() % (size.width() + 16 - left)), 1);
        }
        QImage expected = beneath.copy();
        {
            QPainter painter(&expected);
            paintAsBefore(painter, pixels, origin, layer.image());
        }
        for (const PixelLoops loops : buildsHere()) {
            ASSERT_TRUE(laid(layer, beneath, origin, pixels, loops) == expected) << round << ", " << nameOf(loops);
        }
    }
}

// What a drawing covers is known in blocks of 16 pixels: every block that holds a pixel that is not clear, and none
// that holds only clear ones, whatever the pixel's kind and wherever in the block, and in its row of four, it lies.
TEST(KeptLayer, CoversEveryBlockThatHoldsAPixelThatIsNotClearAndNoOther) {
    std::mt19937 random(19);
    const QRgb kinds[] = {qRgba(0, 0, 0, 1), qRgba(40, 50, 60, 255), qRgba(20, 20, 20, 128), qRgba(0, 0, 0, 0xFF)};
    for (int round = 0; round < 100; ++round) {
        const int scale = 1 + round % 2;
        const QSize size(1 + static_cast<int>(random() % 90), 1 + static_cast<int>(random() % 70));
        QImage drawing(size, QImage::Format_ARGB32_Premultiplied);
        drawing.setDevicePixelRatio(scale);
        drawing.fill(0);
        QRegion expected;
        for (int dots = static_cast<int>(random() % 6); dots > 0; --dots) {
            const int x = static_cast<int>(random() % size.width());
            const int y = static_cast<int>(random() % size.height());
            const int length = std::min(1 + static_cast<int>(random() % 24), size.width() - x);
            auto* row = reinterpret_cast<QRgb*>(drawing.scanLine(y));
            std::fill(row + x, row + x + length, kinds[random() % 4]);
            const int top = y - y % 16;
            for (int block = x / 16; block <= (x + length - 1) / 16; ++block) {
                const QRectF pixels(block * 16, top, std::min(16, size.width() - block * 16),
                                    std::min(16, size.height() - top));
                expected += QRectF(pixels.topLeft() / scale, pixels.size() / scale).toAlignedRect();
            }
        }
        const QPoint at(static_cast<int>(random() % 9) - 4, 3);
        KeptLayer layer;
        layer.keep(drawing, at);
        ASSERT_TRUE((layer.covers() ^ expected.translated(at)).isEmpty()) << round;
    }
}

// Rows where the runs meet the reads of four pixels at a time: at a row's end, at the length of a run blended as one,
// in drawings of one row, whose end is where the image's pixels end. Each pixel is laid as Qt lays it, and the
// blocks covered are those that hold a pixel that is not clear, at each ratio of pixels to points.
TEST(KeptLayer, LaysAndCoversRowsCutAtEveryEdgeOfItsReads) {
    // A letter a pixel: clear, two translucent colours, two opaque ones.
    const auto pixelOf = [](char letter) -> QRgb {
        switch (letter) {
        case 'a': return qRgba(20, 30, 40, 128);
        case 'b': return qRgba(1, 0, 2, 3);
        case 'O': return qRgba(200, 100, 50, 255);
        case 'P': return qRgba(0, 0, 0, 255);
        default: return 0;
        }
    };
    const auto times = [](int count, char letter) { return std::string(static_cast<std::size_t>(count), letter); };
    const std::vector<std::vector<std::string>> drawings = {
        {"a"},
        {"ab"},
        {"aba"},
        {"abab"},
        {"ababa"},
        {"....a"},
        {"O"},
        {"aO"},
        {"Oa"},
        {"....."},
        {times(15, 'a')},
        {times(16, 'a')},
        {times(17, 'a')},
        {"b" + times(15, 'a') + "b"},
        {"b" + times(16, 'a') + "b"},
        {"ab" + times(17, 'a')},
        {times(16, 'a') + "b"},
        {times(17, 'b') + "ab"},
        {"abababab" + times(16, 'a') + "abababa"},
        {"aaab" + times(15, 'b') + "aO"},
        {times(7, 'O') + "P" + times(5, 'a')},
        {times(21, '.'), "ab" + times(19, 'a'), times(21, '.')},
        {"abO.b", ".....", "O.a.a"},
    };
    std::mt19937 random(29);
    for (const auto& rows : drawings) {
        for (const double ratio : {1.0, 1.5, 2.0}) {
            const int width = static_cast<int>(rows.front().size());
            const int height = static_cast<int>(rows.size());
            QImage drawing(width, height, QImage::Format_ARGB32_Premultiplied);
            drawing.setDevicePixelRatio(ratio);
            QRegion expectedCovers;
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(drawing.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    row[x] = pixelOf(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
                    const int left = x - x % 16;
                    const int top = y - y % 16;
                    const QRectF block(left, top, std::min(16, width - left), std::min(16, height - top));
                    if (row[x] != 0)
                        expectedCovers += QRectF(block.topLeft() / ratio, block.size() / ratio).toAlignedRect();
                }
            }
            KeptLayer layer;
            layer.keep(drawing);
            EXPECT_TRUE((layer.covers() ^ expectedCovers).isEmpty()) << rows.front() << " at " << ratio;

            const QImage beneath = randomImage(random, QSize(width, height), QImage::Format_ARGB32_Premultiplied, 1);
            QImage pixels = drawing.copy();
            pixels.setDevicePixelRatio(1);
            QImage expected = beneath.copy();
            {
                QPainter painter(&expected);
                painter.drawImage(0, 0, pixels);
            }
            for (const PixelLoops loops : buildsHere()) {
                EXPECT_TRUE(laid(layer, beneath, {}, QRegion(beneath.rect()), loops) == expected)
                    << rows.front() << ", " << nameOf(loops);
            }
        }
    }
}

// Another opacity, a clip, a composition, a transform that is not whole pixels, an image of another format, a
// pixmap, a drawing at a fraction of pixels a point: each comes out as Qt lays it.
TEST(KeptLayer, LeavesEveryOtherPainterStateToQt) {
    std::mt19937 random(5);
    using State = std::function<void(QPainter&)>;
    const std::vector<std::pair<const char*, State>> states = {
        {"plain", [](QPainter&) {}},
        {"opacity", [](QPainter& p) { p.setOpacity(0.5); }},
        {"nearly opaque", [](QPainter& p) { p.setOpacity(0.999); }},
        {"clip", [](QPainter& p) { p.setClipRect(QRect(3, 4, 20, 11)); }},
        {"clip region", [](QPainter& p) { p.setClipRegion(QRegion(3, 4, 20, 11) + QRegion(10, 0, 5, 40)); }},
        {"plus", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
        {"source", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); }},
        {"multiply", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
        {"half pixel", [](QPainter& p) { p.translate(0.5, 0); }},
        {"rotated",
         [](QPainter& p) {
             p.rotate(90);
             p.translate(0, -40);
         }},
        {"scaled", [](QPainter& p) { p.scale(2, 2); }},
        {"fraction", [](QPainter& p) { p.scale(1.5, 1.5); }},
        {"mirrored",
         [](QPainter& p) {
             p.scale(-1, 1);
             p.translate(-40, 0);
         }},
        {"sheared", [](QPainter& p) { p.shear(0.1, 0); }},
        {"window", [](QPainter& p) { p.setWindow(0, 0, 20, 20); }},
    };
    const QImage drawing = randomDrawing(random, QSize(37, 29), 1);
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,
          QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB16, QImage::Format_RGB888}) {
        const QImage beneath = randomImage(random, QSize(60, 50), QImage::Format_RGB32, 1).convertToFormat(format);
        for (const auto& [name, state] : states) {
            KeptLayer layer;
            layer.keep(drawing, QPoint(5, 3));
            const QRegion region = QRegion(2, 2, 30, 20) + QRegion(20, 15, 30, 30);
            QImage expected = beneath.copy();
            QImage actual = beneath.copy();
            for (QImage* image : {&expected, &actual}) {
                QPainter painter(image);
                state(painter);
                if (image == &expected) {
                    paintAsBefore(painter, region & layer.covers(), QPoint(5, 3), drawing);
                } else {
                    layer.paint(painter, region);
                }
            }
            EXPECT_TRUE(actual == expected) << name << " " << format;
        }
        // And on a pixmap, as a grab paints.
        QPixmap expected = QPixmap::fromImage(beneath);
        QPixmap actual = expected.copy();
        KeptLayer layer;
        layer.keep(drawing, QPoint(5, 3));
        {
            QPainter painter(&expected);
            paintAsBefore(painter, QRegion(2, 2, 30, 20) & layer.covers(), QPoint(5, 3), drawing);
        }
        {
            QPainter painter(&actual);
            layer.paint(painter, QRegion(2, 2, 30, 20));
        }
        EXPECT_TRUE(actual.toImage() == expected.toImage()) << "pixmap " << format;
    }
    // A drawing at one and a half pixels a point, as the painter's.
    QImage fractional = randomDrawing(random, QSize(30, 20), 1).scaled(45, 30);
    fractional.setDevicePixelRatio(1.5);
    QImage beneath = randomImage(random, QSize(60, 45), QImage::Format_RGB32, 1);
    beneath.setDevicePixelRatio(1.5);
    KeptLayer layer;
    layer.keep(fractional, QPoint(3, 2));
    QImage expected = beneath.copy();
    QImage actual = beneath.copy();
    {
        QPainter painter(&expected);
        paintAsBefore(painter, QRegion(0, 0, 40, 30) & layer.covers(), QPoint(3, 2), fractional);
    }
    {
        QPainter painter(&actual);
        layer.paint(painter, QRegion(0, 0, 40, 30));
    }
    EXPECT_TRUE(actual == expected) << "fractional";
}

/// A widget that lays a kept drawing over what lies beneath it, as the views over video do, or as they did.
class Laid : public QWidget {
public:
    Laid(const QImage& drawing, QPoint at, bool asBefore) : drawing_(drawing), at_(at), asBefore_(asBefore) {
        layer_.keep(drawing, at);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // All of it, as if what is painted were wider than what is shown: the engine's clip alone bounds it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (asBefore_) {
            paintAsBefore(painter, QRegion(rect()) & layer_.covers(), at_, drawing_);
        } else {
            layer_.paint(painter, rect());
        }
    }

private:
    QImage drawing_;
    QPoint at_;
    bool asBefore_;
    KeptLayer layer_;
};

// A widget drawn into an image at an offset, partly off it, within a region: what it lays stays within the clip that
// the engine was given, however wide the region that it is asked to lay.
TEST(KeptLayer, KeepsWithinWhatTheWindowPaints) {
    std::mt19937 random(17);
    int drawn = 0;
    for (int round = 0; round < 200; ++round) {
        const int scale = 1 + round % 2;
        const auto format = round % 4 < 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        const QImage drawing = randomDrawing(random, QSize(31, 23), scale);
        const QPoint at(static_cast<int>(random() % 20) - 8, static_cast<int>(random() % 20) - 8);
        Laid before(drawing, at, true);
        Laid now(drawing, at, false);
        for (Laid* laid : {&before, &now}) laid->resize(33 + round % 7, 27);
        const QImage beneath = randomImage(random, QSize(41, 37), format, scale);
        const QPoint offset(static_cast<int>(random() % 40) - 20, static_cast<int>(random() % 40) - 20);
        const QRegion region = randomRegion(random, 30);
        QImage expected = beneath.copy();
        QImage actual = beneath.copy();
        before.render(&expected, offset, region, {});
        now.render(&actual, offset, region, {});
        ASSERT_TRUE(actual == expected) << round;
        drawn += actual == beneath ? 0 : 1;
    }
    EXPECT_GT(drawn, 100);
}

// Within a graphics effect, which draws the widget elsewhere first.
TEST(KeptLayer, LaysWithinAGraphicsEffectAsQtDoes) {
    std::mt19937 random(23);
    const QImage drawing = randomDrawing(random, QSize(31, 23), 1);
    for (int effect = 0; effect < 2; ++effect) {
        QImage pictures[2];
        const QImage beneath = randomImage(random, QSize(41, 37), QImage::Format_RGB32, 1);
        for (const bool asBefore : {true, false}) {
            QWidget holder;
            holder.resize(40, 35);
            auto* laid = new Laid(drawing, {2, 1}, asBefore);
            laid->setParent(&holder);
            laid->setGeometry(3, 2, 33, 27);
            if (effect == 0) {
                auto* fade = new QGraphicsOpacityEffect(laid);
                fade->setOpacity(0.6);
                laid->setGraphicsEffect(fade);
            } else {
                auto* shadow = new QGraphicsDropShadowEffect(laid);
                shadow->setOffset(3, 2);
                laid->setGraphicsEffect(shadow);
            }
            holder.setAttribute(Qt::WA_DontShowOnScreen);
            holder.show();
            pictures[asBefore ? 0 : 1] = beneath.copy();
            holder.render(&pictures[asBefore ? 0 : 1], {1, 1}, QRegion(), QWidget::DrawChildren);
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << effect;
        EXPECT_FALSE(pictures[1] == beneath) << effect;
    }
}

} // namespace
} // namespace zv
