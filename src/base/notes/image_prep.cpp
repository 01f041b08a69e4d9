#include "base/notes/image_prep.h"

#include "os/crypto.h"
#include "runtime/encoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <span>

namespace zv {
namespace {

constexpr int kPreviewQuality = 50;
constexpr int kLargestPreviewSide = 64;
constexpr int kBestQuality = 100;
constexpr int kDefaultQuality = -1;
constexpr int kDotsPerMeter = 2835; // 72 to the inch

/// Documents that Qt would render too; they can pull in other files of this computer.
const QByteArrayList kDocumentFormats{"svg", "svgz", "pdf"};

/// A reader over bytes in memory, which judges their format by content alone.
class Source {
public:
    explicit Source(const QByteArray& bytes) {
        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
    }

    QImageReader* operator->() { return &reader_; }

private:
    QBuffer buffer_;
    QImageReader reader_;
};

/// Lets the bytes reach the decoder of `format` alone, as the peer's bytes must.
bool readsOnlyAs(Source& source, const char* format) {
    source->setAutoDetectImageFormat(false);
    source->setFormat(format);
    return source->canRead();
}

const char* formatOf(const QString& mime) {
    if (mime == kPngMime) return "png";
    return mime == kJpegMime ? "jpeg" : nullptr;
}

/// The peer's image is known by its header before a pixel is decoded.
bool opensAsReceived(Source& source, const QString& mime) {
    const char* format = formatOf(mime);
    if (!format || !readsOnlyAs(source, format)) return false;
    const QSize size = source->size();
    return !size.isEmpty() && size.width() <= ZVImagePrep::maxSide && size.height() <= ZVImagePrep::maxSide;
}

int longestSide(QSize size) {
    return std::max(size.width(), size.height());
}

QSize scaledDown(QSize size, int side) {
    return (QSizeF(size) * (double(side) / longestSide(size))).toSize().expandedTo({1, 1});
}

/// Upright, in sRGB and no larger than `side`; null when the bytes are no picture.
QImage decode(const QByteArray& bytes, int side) {
    Source source(bytes);
    if (!source->canRead() || kDocumentFormats.contains(source->format())) return {};
    const QSize size = source->size();
    if (size.isEmpty()) return {};

    source->setAutoTransform(true);
    source->setQuality(kBestQuality);
    // Scaling while decoding keeps a camera's JPEG within the decoder's memory limit.
    if (longestSide(size) > side) source->setScaledSize(scaledDown(size, side));
    QImage image = source->read();
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.colorSpace().isValid()) image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

bool isOpaque(const QImage& image) {
    const std::span pixels(reinterpret_cast<const QRgb*>(image.constBits()), image.sizeInBytes() / sizeof(QRgb));
    return std::ranges::all_of(pixels, [](QRgb pixel) { return qAlpha(pixel) == 255; });
}

/// Encodes the pixels alone: without the source's texts and profile, or this screen's resolution.
QByteArray encode(QImage image, const char* format, int quality) {
    uchar* pixels = image.bits();
    QImage bare(pixels, image.width(), image.height(), image.bytesPerLine(), image.format());
    bare.setDotsPerMeterX(kDotsPerMeter);
    bare.setDotsPerMeterY(kDotsPerMeter);

    QBuffer buffer;
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(bare) ? buffer.data() : QByteArray();
}

ZVPreparedImage encodeAs(const QImage& image, const QString& mime) {
    const QByteArray data =
        mime == kPngMime ? encode(image, "png", kDefaultQuality) : encode(image, "jpeg", ZVImagePrep::jpegQuality);
    if (data.isEmpty()) throw ZVImageError(ZVImageError::encodeFailed);
    return {data, mime, image.width(), image.height(), ZVImagePrep::sha(data)};
}

ZVPreparedImage encodeBest(const QImage& image) {
    if (!image.hasAlphaChannel()) return encodeAs(image, kJpegMime);
    if (!isOpaque(image)) return encodeAs(image, kPngMime);

    // Most likely a screenshot, which PNG may well hold in less.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    const ZVPreparedImage jpeg = encodeAs(opaque, kJpegMime);
    const ZVPreparedImage png = encodeAs(opaque, kPngMime);
    return jpeg.data.size() < png.data.size() ? jpeg : png;
}

QImage onWhite(const QImage& image) {
    QImage backed(image.size(), QImage::Format_RGB32);
    backed.fill(Qt::white);
    QPainter(&backed).drawImage(backed.rect(), image);
    return backed;
}

} // namespace

bool isImageMime(const QString& mime) {
    return mime == kJpegMime || mime == kPngMime;
}

bool isImageId(const QString& id) {
    const auto digest = parseHex(id);
    return digest && digest->size() == os::kDigestBytes && id.isLower();
}

const char* ZVImageError::what() const noexcept {
    switch (kind) {
    case tooLarge: return "The image is larger than 10 MB";
    case unsupported: return "This file isn't an image Notepad can open";
    case encodeFailed: return "Couldn't prepare the image";
    case resultTooLarge: return "The image is too large even after resizing";
    }
    Q_UNREACHABLE();
}

ZVPreparedImage ZVImagePrep::prepare(const QByteArray& source) {
    if (source.size() > sourceLimit) throw ZVImageError(ZVImageError::tooLarge);
    const QImage image = decode(source, maxSide);
    if (image.isNull()) throw ZVImageError(ZVImageError::unsupported);
    ZVPreparedImage prepared = encodeBest(image);
    if (prepared.data.size() > resultLimit) throw ZVImageError(ZVImageError::resultTooLarge);
    return prepared;
}

QString ZVImagePrep::sha(const QByteArray& bytes) {
    return toHex(toByteArray(os::sha256(byteSpan(bytes))));
}

std::optional<QByteArray> ZVImagePrep::preview(const QByteArray& image) {
    for (const int side : {previewSide, 24, 20}) {
        const QImage thumbnail = decode(image, side);
        QByteArray jpeg = thumbnail.isNull() ? QByteArray() : encode(onWhite(thumbnail), "jpeg", kPreviewQuality);
        if (jpeg.isEmpty()) break;
        if (jpeg.size() <= previewLimit) return jpeg;
    }
    return std::nullopt;
}

bool ZVImagePrep::isPreview(const QByteArray& bytes) {
    Source source(bytes);
    if (!readsOnlyAs(source, "jpeg")) return false;
    const QSize size = source->size();
    return !size.isEmpty() && longestSide(size) <= kLargestPreviewSide;
}

bool ZVImagePrep::isReceivable(const QByteArray& bytes, const QString& mime) {
    Source source(bytes);
    return opensAsReceived(source, mime);
}

QImage ZVImagePrep::decodeReceived(const QByteArray& bytes, const QString& mime) {
    Source source(bytes);
    return opensAsReceived(source, mime) ? source->read() : QImage();
}

} // namespace zv
