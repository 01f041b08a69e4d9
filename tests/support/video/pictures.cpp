#include "support/video/pictures.h"

#include "services/video/frames/frame_pool.h"

#include <cmath>

namespace zv::test {

ZVVFramePtr frameOf(const QImage& image, int rotation) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    PixelView view{PixelFormat::bgra, pixels.width(), pixels.height()};
    view.planes[0] = {pixels.constBits(), static_cast<int>(pixels.bytesPerLine())};
    return ZVVPool().frameFromBuffer(view, zvv_now(), zvv_now(), rotation);
}

std::optional<double> timeCodeAge(const QImage& picture) {
    std::uint32_t word = 0;
    for (int bar = 0; bar < 32; ++bar) {
        const QRgb middle = picture.pixel(picture.width() * (2 * bar + 1) / 64, picture.height() / 36);
        word |= std::uint32_t{qGray(middle) > 128} << bar;
    }
    const std::uint32_t sum = (word & 0xFF) + (word >> 8 & 0xFF) + (word >> 16 & 0xFF);
    if ((sum % 256 ^ 0xA5) != word >> 24) return std::nullopt;
    const auto now = static_cast<std::uint32_t>(std::llround(zvv_now() * 1000));
    return ((now - word) & 0xFFFFFF) / 1000.0;
}

} // namespace zv::test
