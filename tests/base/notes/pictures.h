#pragma once

#include <QBuffer>
#include <QImage>

#include <random>

namespace zv::test {

inline QByteArray encoded(const QImage& image, const char* format) {
    QBuffer buffer;
    image.save(&buffer, format);
    return buffer.data();
}

/// Does not compress, so even a small one takes several chunks.
inline QImage noise(int side, QImage::Format format = QImage::Format_RGB32) {
    std::minstd_rand random(side);
    QImage image(side, side, format);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) image.setPixel(x, y, 0xFF000000 | QRgb(random()));
    }
    return image;
}

} // namespace zv::test
