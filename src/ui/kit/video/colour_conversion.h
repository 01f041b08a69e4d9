#pragma once

#include "services/video/frames/pixel_buffer.h"
#include "ui/kit/design/pixel_loops.h"

#include <QImage>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace zv {

class PlaneColumnMix;

/// Writes an NV12 (BT.709) or BGRA picture as opaque 32-bit pixels into `rgb`, which has its size, by the loops of
/// `loops`.
void convertToRgb(const PixelView& pixels, QImage& rgb, PixelLoops loops = processorsPixelLoops());

/// The same, row by row and only for the rows asked for, into rows of its own: a picture shown smaller than it came
/// reads only some, and each is read while it is still in the processor's cache. `pixels` must outlive it.
class RowConversion {
public:
    /// Of the columns from `from` up to `to` alone (to the end where `to` is negative), each where it lies in the row.
    explicit RowConversion(const PixelView& pixels, int from = 0, int to = -1,
                           PixelLoops loops = processorsPixelLoops());
    ~RowConversion();
    RowConversion(const RowConversion&) = delete;
    RowConversion& operator=(const RowConversion&) = delete;

    /// The pixels of row `y`, converted unless they are already. They stay until a row of the other parity than the
    /// one before is asked for: two rows in a row are there at once.
    const QRgb* row(int y);
    /// The pixels of a row that lies `weight` 256ths of the way from row `first` to row `second` below it: the luma
    /// and chroma of the two mixed as libyuv mixes two rows of bytes, then converted, each pixel where it lies in the
    /// row. Mixing the samples before converting them converts one row where mixing converted rows converts two. Of
    /// NV12; they stay until the next row is asked for.
    const QRgb* between(int first, int second, int weight);
    /// The same row stretched to another width in its planes by `columns`, before it is converted: the pixels from
    /// `from` up to `to` of the row stretched, into `out` from its first pixel on, and no others. Each pixel is
    /// converted once, of its own mixed luma and chroma. Of NV12.
    void stretchedInto(int first, int second, int weight, const PlaneColumnMix& columns, std::size_t from,
                       std::size_t to, QRgb* out);

private:
    class Chroma;
    /// The pixels whose chroma a row's conversion loads, from and up to: whole sixteens of pairs where they fit.
    [[nodiscard]] std::pair<int, int> chromaLoaded() const;
    /// The pixels whose luma it reads.
    [[nodiscard]] std::pair<int, int> lumaRead() const;

    const PixelView& pixels_;
    std::unique_ptr<Chroma> chroma_; ///< Null for BGRA.
    int chromaRow_ = -1;
    int from_, to_;
    struct Row {
        int y = -1;
        std::vector<QRgb> pixels;
    };
    std::array<Row, 2> rows_;
    Row between_;
    std::vector<std::uint8_t> mixedLuma_, mixedChroma_;
    PixelLoops loops_;
    std::unique_ptr<Chroma> stretchedTints_; ///< Of the stretched row's pixels.
    std::vector<std::uint8_t> stretchedLuma_, stretchedChroma_;
};

} // namespace zv
