#pragma once

#include "services/video/frames/pixel_buffer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

/// The synthetic camera's picture: drifting shades, a moving square and a time code. One for each size.
class TestPattern {
public:
    TestPattern(int width, int height);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    /// Draws the next picture into `picture`, an NV12 buffer of this size, every pixel of it.
    void drawNext(PixelBuffer& picture, double time);
    /// The next picture, in a buffer of the pattern's own. Valid until the next call.
    [[nodiscard]] PixelView nextFrame(double time);

private:
    void makeShades();
    void paintShades(PixelBuffer& picture) const;
    void paintSquare(PixelBuffer& picture) const;

    int width_;
    int height_;
    std::optional<PixelBuffer> own_;
    std::vector<std::uint8_t> columnShades_;
    std::vector<std::uint8_t> rowShades_;
    std::int64_t frame_ = 0;
};

} // namespace zv
