#include "services/video/sources/test_pattern.h"

#include "services/video/frames/time_code.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv {
namespace {

constexpr double kFramesPerCycle = 150;
constexpr double kTurn = 2 * std::numbers::pi;
constexpr int kSquarePixelsPerFrame = 7;
constexpr std::uint8_t kSquareLuma = 220;
constexpr std::uint8_t kNeutralChroma = 128;

/// A wave from -1 to 1, as a shade from `lowest` to `lowest + range`.
std::uint8_t shade(double wave, int lowest, int range) {
    return static_cast<std::uint8_t>(lowest + range * (0.5 + 0.5 * wave));
}

} // namespace

TestPattern::TestPattern(int width, int height)
    : picture_(PixelFormat::nv12Video, std::max(width, 1), std::max(height, 1)),
      columnShades_(picture_.width()),
      rowShades_(picture_.height()) {}

PixelView TestPattern::nextFrame(double time) {
    makeShades();
    paintShades();
    paintSquare();
    zvv_tc_write_nv12(picture_, time);
    ++frame_;
    return picture_.view();
}

void TestPattern::makeShades() {
    const double phase = static_cast<double>(frame_) / kFramesPerCycle;
    const double width = picture_.width();
    const double height = picture_.height();
    for (int x = 0; x < width; ++x) columnShades_[x] = shade(std::sin(kTurn * (phase + x / width)), 60, 50);
    for (int y = 0; y < height; ++y) rowShades_[y] = shade(std::cos(kTurn * (y / height - phase)), 0, 40);
}

void TestPattern::paintShades() {
    for (int y = 0; y < picture_.rows(0); ++y) {
        std::ranges::transform(columnShades_, picture_.row(0, y),
                               [row = rowShades_[y]](std::uint8_t column) { return row + column; });
    }
    for (int y = 0; y < picture_.rows(1); ++y) {
        std::uint8_t* chroma = picture_.row(1, y);
        const auto red = static_cast<std::uint8_t>(rowShades_[2 * y] / 4 + 120);
        for (int x = 0, width = picture_.width(); x < width; x += 2) {
            chroma[x] = kNeutralChroma;
            chroma[x + 1] = red;
        }
    }
}

void TestPattern::paintSquare() {
    const int side = picture_.height() / 6;
    const int travel = picture_.width() - side;
    if (travel <= 0) return;
    const int top = picture_.height() / 3;
    const auto left = kSquarePixelsPerFrame * frame_ % travel;
    for (int y = top; y < top + side; ++y) std::fill_n(picture_.row(0, y) + left, side, kSquareLuma);
}

} // namespace zv
