#include "services/video/frames/time_code.h"

#include "runtime/numbers.h"

#include <algorithm>

namespace zv {
namespace {

constexpr int kBars = 32;
constexpr int kHeightDivisor = 18;
constexpr std::uint8_t kWhite = 235;
constexpr std::uint8_t kBlack = 16;

std::uint32_t codeWord(double seconds) {
    const auto milliseconds = static_cast<std::uint32_t>(saturateRounded(seconds * 1000)) & 0xFFFFFF;
    const auto sum = static_cast<std::uint8_t>(milliseconds + (milliseconds >> 8) + (milliseconds >> 16));
    return (sum ^ 0xA5U) << 24 | milliseconds;
}

} // namespace

void zvv_tc_write_nv12(PixelBuffer& picture, double seconds) {
    const std::uint32_t word = codeWord(seconds);
    const auto edge = [&picture](int bar) { return picture.width() * bar / kBars; };
    for (int y = 0; y < picture.height() / kHeightDivisor; ++y) {
        std::uint8_t* luma = picture.row(0, y);
        for (int bar = 0; bar < kBars; ++bar) {
            std::fill(luma + edge(bar), luma + edge(bar + 1), word >> bar & 1 ? kWhite : kBlack);
        }
    }
}

} // namespace zv
