#include "ui/kit/video/stretch.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <array>
#include <vector>

namespace zv {
namespace {

constexpr int kWholeWeight = 256;

/// The two neighbours that a pixel lies between, along one axis.
struct Tap {
    int first;
    int second;
    std::uint16_t weight; ///< Of the second.
};

std::vector<Tap> tapsFor(double start, double length, int sourceSize, int targetSize) {
    std::vector<Tap> taps;
    taps.reserve(targetSize);
    for (int index = 0; index < targetSize; ++index) {
        const double position = std::clamp(start + (index + 0.5) * length / targetSize - 0.5, 0.0, sourceSize - 1.0);
        const auto [first, weight] = std::div(qRound(position * kWholeWeight), kWholeWeight);
        taps.push_back({first, std::min(first + 1, sourceSize - 1), static_cast<std::uint16_t>(weight)});
    }
    return taps;
}

/// Each pixel of `out` mixes two of `pixels`, channel by channel, by the weight of the second. One pass over the
/// columns, which the compiler does several pixels at a time.
[[gnu::target_clones("avx2", "default")]] void mixColumns(const QRgb* __restrict pixels, const int* __restrict firsts,
                                                          const int* __restrict seconds,
                                                          const std::uint16_t* __restrict weights, std::size_t count,
                                                          QRgb* __restrict out) {
    for (std::size_t index = 0; index < count; ++index) {
        const QRgb first = pixels[firsts[index]];
        const QRgb second = pixels[seconds[index]];
        const unsigned weight = weights[index];
        const unsigned rest = kWholeWeight - weight;
        QRgb mixed = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            mixed |= ((first >> shift & 0xFF) * rest + (second >> shift & 0xFF) * weight) / kWholeWeight << shift;
        }
        out[index] = mixed;
    }
}

/// The source's rows at the target's width. It keeps the last two, which is all that a target row needs.
class StretchedRows {
public:
    StretchedRows(const QImage& source, std::vector<Tap> columns, const std::function<void(int)>& readying)
        : source_(source), columns_(std::move(columns)), readying_(readying) {
        int next = columns_.front().first;
        firsts_.reserve(columns_.size());
        seconds_.reserve(columns_.size());
        weights_.reserve(columns_.size());
        for (const Tap& tap : columns_) {
            oneToOne_ = oneToOne_ && tap.first == next++ && tap.weight == 0;
            firsts_.push_back(tap.first);
            seconds_.push_back(tap.second);
            weights_.push_back(tap.weight);
        }
    }

    const std::uint8_t* row(int y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(source_.constScanLine(y));
        if (oneToOne_) {
            if (readying_) readying_(y);
            return reinterpret_cast<const std::uint8_t*>(pixels + columns_.front().first);
        }
        Row& kept = kept_[y % 2];
        if (std::exchange(kept.y, y) != y) {
            if (readying_) readying_(y);
            stretchRow(pixels, kept.pixels);
        }
        return reinterpret_cast<const std::uint8_t*>(kept.pixels.data());
    }

private:
    struct Row {
        int y = -1;
        std::vector<QRgb> pixels;
    };

    void stretchRow(const QRgb* pixels, std::vector<QRgb>& stretched) const {
        stretched.resize(columns_.size());
        mixColumns(pixels, firsts_.data(), seconds_.data(), weights_.data(), columns_.size(), stretched.data());
    }

    const QImage& source_;
    std::vector<Tap> columns_;
    const std::function<void(int)>& readying_;
    std::vector<int> firsts_, seconds_;
    std::vector<std::uint16_t> weights_;
    bool oneToOne_ = true;
    std::array<Row, 2> kept_;
};

} // namespace

void stretchImage(const QImage& source, const QRectF& area, QImage target, bool mirrored,
                  const std::function<void(int)>& readying) {
    std::vector<Tap> columns = tapsFor(area.left(), area.width(), source.width(), target.width());
    if (mirrored) std::ranges::reverse(columns);
    StretchedRows rows(source, std::move(columns), readying);
    int y = 0;
    for (const Tap& tap : tapsFor(area.top(), area.height(), source.height(), target.height())) {
        libyuv::ARGBInterpolate(rows.row(tap.first), 0, rows.row(tap.second), 0, target.scanLine(y++), 0,
                                target.width(), 1, tap.weight);
    }
}

} // namespace zv
