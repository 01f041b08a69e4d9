#pragma once

#include "ui/kit/design/pixel_loops.h"

#include <QRgb>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zv {

/// The two neighbours that a pixel lies between, along one axis.
struct Tap {
    int first;
    int second;
    std::uint16_t weight; ///< Of the second, in 256ths.
};

/// Stretches rows of 32-bit pixels to another width: each pixel of a stretched row mixes its tap's two pixels of the
/// source row, channel by channel, as (first × (256 − weight) + second × weight) ÷ 256, rounded down. Made for each
/// geometry of a stretch, on the thread that stretches.
class ColumnMix {
public:
    /// Of a source row of `sourceWidth` pixels, mixed by the loops of `loops`.
    ColumnMix(std::span<const Tap> taps, int sourceWidth, PixelLoops loops = processorsPixelLoops());

    [[nodiscard]] std::size_t width() const { return firsts_.size(); }
    /// Whether each pixel is the source's pixel of the same place, from `firstColumn()` on.
    [[nodiscard]] bool oneToOne() const { return oneToOne_; }
    [[nodiscard]] int firstColumn() const { return firsts_.front(); }

    /// Writes `width()` pixels into `out`.
    void mix(const QRgb* pixels, QRgb* out) const;
    /// Writes the pixels from `from` up to `to` of those, each as `mix` writes it, and may write others beside them.
    void mix(const QRgb* pixels, QRgb* out, std::size_t from, std::size_t to) const;
    /// Writes the pixels from `from` up to `to`, each as `mix` writes it, into `out` from its first pixel on, and no
    /// others: into a window's pixels, where those beside a part are not its own.
    void mixInto(const QRgb* pixels, QRgb* out, std::size_t from, std::size_t to) const;
    /// The pixels of the source row, from the first up to the last, that `mix` of the pixels from `from` up to `to`
    /// reads. Of none (`from` equal to `to`), none: the first then lies past the last.
    [[nodiscard]] std::pair<int, int> read(std::size_t from, std::size_t to) const;

private:
    void prepareBlocks(int sourceWidth);

    std::vector<int> firsts_, seconds_;
    std::vector<std::uint16_t> weights_;
    // For the vector loop of AVX2's build, which mixes blocks of eight pixels; the rest is mixed one by one. Where
    // each pixel's pair of neighbours begins, read as one; empty where some pair is not two neighbours in a row, and
    // in the plain build.
    std::vector<int> pairs_;
    /// Of each block whose pairs lie within a window of sixteen pixels, where it begins; else −1.
    std::vector<int> windows_;
    /// Of each pixel of such a block, where its pair begins in the window.
    std::vector<int> places_;
    /// The weight of each pixel's second neighbour, four times, once for each channel, in the order of the loop.
    std::vector<std::uint16_t> channelWeights_;
    bool oneToOne_ = true;
    PixelLoops loops_;
};

} // namespace zv
