#include "ui/kit/design/kept_layer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>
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

std::pair<QImage, QImage> imagesOf(const std::vector<std::pair<QRgb, int>>& blends, QImage::Format format) {
    constexpr int kWidth = 1024;
    const int height = static_cast<int>((blends.size() + kWidth - 1) / kWidth);
    QImage source(kWidth, height, QImage::Format_ARGB32_Premultiplied);
    QImage target(kWidth, height, format);
    source.fill(0);
    target.fill(0);
    for (std::size_t index = 0; index < blends.size(); ++index) {
        const int x = static_cast<int>(index % kWidth);
        const int y = static_cast<int>(index / kWidth);
        const int level = blends[index].second;
        reinterpret_cast<QRgb*>(source.scanLine(y))[x] = blends[index].first;
        reinterpret_cast<QRgb*>(target.scanLine(y))[x] =
            format == QImage::Format_RGB32 ? qRgb(level, level, level) : qRgba(level, level, level, level);
    }
    return {source, target};
}

// A run of one colour is blended without reading the drawing, a mixed run from it, and an opaque one copied: each
// pixel as Qt's raster engine lays it, over windows and images with and without alpha.
TEST(KeptLayer, LaysEveryPixelOverEveryLevelAsQtDoes) {
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const bool sourceRunsLong : {true, false}) {
            auto [source, target] = imagesOf(everyBlend(sourceRunsLong), format);
            QImage expected = target.copy();
            {
                QPainter painter(&expected);
                painter.drawImage(0, 0, source);
            }
            KeptLayer layer;
            layer.keep(source);
            layer.paintPixels(target, {}, QRegion(target.rect()));
            EXPECT_TRUE(target == expected) << format << " " << sourceRunsLong;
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

} // namespace
} // namespace zv
