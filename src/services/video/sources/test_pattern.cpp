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

/// Cr of a chroma row, from the luma shade of its first row.
std::uint8_t redOf(std::uint8_t rowShade) {
    return static_cast<std::uint8_t>(rowShade / 4 + 120);
}

} // namespace

TestPattern::TestPattern(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), columnShades_(width_), rowShades_(height_) {}

void TestPattern::drawNext(PixelBuffer& picture, double time) {
    makeShades();
    paintShades(picture);
    paintSquare(picture);
    zvv_tc_write_nv12(picture, time);
    ++frame_;
}

PixelView TestPattern::nextFrame(double time) {
    if (!own_) own_.emplace(PixelFormat::nv12Video, width_, height_);
    drawNext(*own_, time);
    return own_->view();
}

void TestPattern::makeShades() {
    const double phase = static_cast<double>(frame_) / kFramesPerCycle;
    const double width = width_;
    const double height = height_;
    for (int x = 0; x < width_; ++x) columnShades_[x] = shade(std::sin(kTurn * (phase + x / width)), 60, 50);
    for (int y = 0; y < height_; ++y) rowShades_[y] = shade(std::cos(kTurn * (y / height - phase)), 0, 40);
}

void TestPattern::paintShades(PixelBuffer& picture) const {
    for (int y = 0; y < height_; ++y) {
        std::ranges::transform(columnShades_, picture.row(0, y),
                               [row = rowShades_[y]](std::uint8_t column) { return row + column; });
    }
    // Each chroma row is one pair of bytes over and over, which the compiler writes many pairs at a time.
    const std::size_t pairs = (static_cast<std::size_t>(width_) + 1) / 2;
    for (int y = 0; y < picture.rows(1); ++y) {
        std::uint8_t* chroma = picture.row(1, y);
        const std::uint8_t red = redOf(rowShades_[2 * y]);
        for (std::size_t at = 0; at < pairs; ++at) {
            chroma[2 * at] = kNeutralChroma;
            chroma[2 * at + 1] = red;
        }
    }
}

void TestPattern::paintSquare(PixelBuffer& picture) const {
    const int side = height_ / 6;
    const int travel = width_ - side;
    if (travel <= 0) return;
    const int top = height_ / 3;
    const auto left = kSquarePixelsPerFrame * frame_ % travel;
    for (int y = top; y < top + side; ++y) std::fill_n(picture.row(0, y) + left, side, kSquareLuma);
}

} // namespace zv
