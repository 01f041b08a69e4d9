#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

enum class PixelFormat {
    nv12Video, ///< A luma plane of 16 to 235, and one of interleaved Cb and Cr at half the size.
    nv12Full,  ///< The same from 0 to 255.
    bgra,
    i420, ///< Three planes in video range, as cameras and decoders deliver them. Never on a bus.
};

/// Pixels that belong to someone else, and are valid for the call that they are passed to.
struct PixelView {
    struct Plane {
        const std::uint8_t* data = nullptr;
        int stride = 0; ///< Bytes from one row to the next.

        [[nodiscard]] const std::uint8_t* row(int index) const { return data + std::ptrdiff_t{index} * stride; }
    };

    PixelFormat format = PixelFormat::nv12Video;
    int width = 0;
    int height = 0;
    std::array<Plane, 3> planes = {};

    [[nodiscard]] bool isEmpty() const { return width <= 0 || height <= 0 || !planes[0].data; }
};

/// An NV12 or BGRA image that owns its pixels.
class PixelBuffer {
public:
    PixelBuffer(PixelFormat format, int width, int height);

    [[nodiscard]] PixelFormat format() const { return format_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] int planeCount() const { return format_ == PixelFormat::bgra ? 1 : 2; }
    [[nodiscard]] int rows(int plane) const { return plane == 0 ? height_ : (height_ + 1) / 2; }
    /// The same for every plane.
    [[nodiscard]] int stride() const { return stride_; }

    [[nodiscard]] std::uint8_t* row(int plane, int index) { return bytes_.data() + offset(plane, index); }
    [[nodiscard]] PixelView view() const;

private:
    [[nodiscard]] std::ptrdiff_t offset(int plane, int row) const {
        return std::ptrdiff_t{plane * height_ + row} * stride_;
    }

    PixelFormat format_;
    int width_;
    int height_;
    int stride_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace zv
