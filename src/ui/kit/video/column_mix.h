#pragma once

#include "ui/kit/design/pixel_loops.h"

#include <QRgb>

#include <array>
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

/// Stretches rows of NV12 samples to another width before they are converted: each pixel's luma mixes its tap's two
/// samples, and its Cb and Cr each mix those of the two pairs that its tap's neighbours lie in, by the tap's weight as
/// `ColumnMix` mixes the channels of the neighbours converted; luma rounded down, chroma rounded to the nearest (why,
/// where they are mixed). So each pixel has a chroma of its own, and a part of a row is mixed as the whole row is
/// wherever it begins. A picture shown narrower than its frame then converts the pixels shown rather than those of the
/// frame, and mixes 3 bytes a pixel rather than 4. Made for each geometry, on the thread that stretches.
class PlaneColumnMix {
public:
    /// Of taps into a picture whose column 0 is the frame's column `offset`, in a frame `frameWidth` pixels wide,
    /// mixed by the loops of `loops`.
    PlaneColumnMix(std::span<const Tap> taps, int offset, int frameWidth, PixelLoops loops = processorsPixelLoops());

    [[nodiscard]] std::size_t width() const { return lumaFirsts_.size(); }
    [[nodiscard]] int offset() const { return offset_; }

    /// Of rows of the frame's luma and chroma (its column 0 first), writes the luma of the pixels from `from` up to
    /// `to` into `luma` and their pairs of Cb and Cr into `chroma`, each at its pixel's place from the row's first
    /// pixel on. Each must hold `width()` pixels rounded up to whole blocks; others beside the pixels asked for, up to
    /// the end of their blocks, may be written.
    void mix(const std::uint8_t* luma, const std::uint8_t* chroma, std::size_t from, std::size_t to,
             std::uint8_t* lumaOut, std::uint8_t* chromaOut) const;

    /// The bytes of the frame's rows, from and up to, that `mix` of those pixels reads: luma, then chroma.
    struct Read {
        std::pair<int, int> luma, chroma;
    };
    [[nodiscard]] const Read& read(std::size_t from, std::size_t to) const;

    /// The rows written are rounded up to whole blocks of this many pixels, which the vector loop mixes at once.
    static constexpr std::size_t kBlock = 16;

private:
    void prepareBlocks(int frameWidth);

    int offset_;
    std::vector<int> lumaFirsts_, lumaSeconds_, chromaFirsts_, chromaSeconds_;
    std::vector<std::uint16_t> lumaWeights_, chromaWeights_;
    /// What AVX2's vector loop mixes a block of sixteen pixels by, in two halves of eight: where each half's
    /// sixteen bytes of luma and of chroma begin in the frame's rows, and the shuffles that pick each pixel's pair of
    /// neighbours from them, with the pair's weights. Of the chroma, Cb's pair then Cr's, of pixels 0 to 3 of each
    /// half, then of 4 to 7.
    struct Block {
        static constexpr std::size_t kPixels = kBlock;
        std::array<int, 2> lumaWindows = {-1, -1}; ///< −1 where the block's neighbours do not lie within them.
        std::array<int, 2> chromaWindows = {-1, -1};
        std::array<std::uint8_t, 2 * kPixels> lumaPicks{}, lumaWeights{};
        std::array<std::uint8_t, 4 * kPixels> chromaPicks{}, chromaWeights{};
    };
    std::vector<Block> blocks_; ///< Empty in the plain build.
    PixelLoops loops_;
    /// What the pixels last asked for read, since each row of a part asks for the same.
    mutable struct {
        std::size_t from = 0, to = 0;
        Read read;
    } lastRead_;
};

} // namespace zv
