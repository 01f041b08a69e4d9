#include "ui/kit/notepad/image_cache.h"

#include "base/notes/image_folder.h"
#include "base/notes/image_prep.h"
#include "os/files.h"
#include "runtime/resources.h"

#include <QCache>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zv::ZVNoteImageDraw {
namespace {

constexpr qsizetype kMegabyte = 1024 * 1024;

/// Apart, so that the sizes which a window passes through do not push out what was decoded.
QCache<QString, QImage> decoded(256 * kMegabyte);
QCache<QString, QImage> derived(64 * kMegabyte);

QImage cached(QCache<QString, QImage>& cache, const QString& key, const std::function<QImage()>& make) {
    if (const QImage* known = cache.object(key)) return *known;
    const QImage made = make();
    if (!made.isNull()) cache.insert(key, new QImage(made), made.sizeInBytes());
    return made;
}

QString keyOf(const char* kind, const QString& id, QSize size) {
    return QString("%1 %2 %3x%4").arg(kind, id).arg(size.width()).arg(size.height());
}

/// Blurs the rows, scales the colours by `gain` and transposes, so that a second pass does the columns.
QImage blurRowsAndTranspose(const QImage& source, double sigma, double gain) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> weights;
    double total = 0;
    for (int offset = -reach; offset <= reach; ++offset) {
        total += weights.emplace_back(std::exp(-offset * offset / (2 * sigma * sigma)));
    }

    QImage result(source.size().transposed(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            double red = 0;
            double green = 0;
            double blue = 0;
            for (int tap = 0; const double weight : weights) {
                const QRgb pixel = source.pixel(std::clamp(x - reach + tap++, 0, source.width() - 1), y);
                red += weight * qRed(pixel);
                green += weight * qGreen(pixel);
                blue += weight * qBlue(pixel);
            }
            const double scale = gain / total;
            result.setPixel(y, x, qRgb(qRound(red * scale), qRound(green * scale), qRound(blue * scale)));
        }
    }
    return result;
}

QImage blurPreview(const QByteArray& jpeg, QSize size) {
    constexpr double kSigma = 8;
    constexpr double kBrightness = 0.82;
    // A blur this wide leaves no detail that a quarter of the resolution could not hold.
    constexpr int kReduction = 4;

    const QImage preview = ZVImagePrep::isPreview(jpeg) ? ZVImagePrep::decodeReceived(jpeg, kJpegMime) : QImage();
    if (preview.isNull()) return {};
    const QImage small =
        preview.scaled((size / kReduction).expandedTo({1, 1}), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return blurRowsAndTranspose(blurRowsAndTranspose(small, kSigma / kReduction, 1), kSigma / kReduction, kBrightness);
}

} // namespace

QImage bitmap(const QString& path) {
    return cached(decoded, path, [&path] {
        // The file is named for the type that the image's record gives, and is decoded as that type alone.
        const QString mime = path.endsWith(".png") ? kPngMime : path.endsWith(".jpg") ? kJpegMime : QString();
        const auto bytes = os::readStoredFile(toPath(path), ImageFolder::maxFileBytes);
        return bytes ? ZVImagePrep::decodeReceived(QByteArray::fromStdString(*bytes), mime) : QImage();
    });
}

QImage resampled(const QString& path, QSize pixels) {
    return cached(derived, keyOf("fit", path, pixels), [&] {
        const QImage whole = bitmap(path);
        return whole.isNull() ? whole : whole.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
}

QImage blurred(const QString& id, const ZVNoteImageHost& host, QSize size) {
    return cached(derived, keyOf("blur", id, size), [&] {
        const auto preview = host.images ? host.images->preview(id) : std::nullopt;
        return preview ? blurPreview(*preview, size) : QImage();
    });
}

} // namespace zv::ZVNoteImageDraw
