#pragma once

#include "services/video/frames/pixel_buffer.h"

#include <cstdint>
#include <vector>

namespace zv {

/// The synthetic camera's picture: drifting shades, a moving square and a time code. One for each size.
class TestPattern {
public:
    TestPattern(int width, int height);

    /// Valid until the next call.
    [[nodiscard]] PixelView nextFrame(double time);

private:
    void makeShades();
    void paintShades();
    void paintSquare();

    PixelBuffer picture_;
    std::vector<std::uint8_t> columnShades_;
    std::vector<std::uint8_t> rowShades_;
    std::int64_t frame_ = 0;
};

} // namespace zv
