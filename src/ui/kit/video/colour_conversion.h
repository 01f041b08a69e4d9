#pragma once

#include "services/video/frames/pixel_buffer.h"

#include <QImage>

#include <memory>
#include <vector>

namespace zv {

/// Writes an NV12 (BT.709) or BGRA picture as opaque 32-bit pixels into `rgb`, which has its size.
void convertToRgb(const PixelView& pixels, QImage& rgb);

/// The same, row by row and only for the rows asked for: a picture shown smaller than it came reads only some.
/// Both `pixels` and `rgb` must outlive it.
class RowConversion {
public:
    RowConversion(const PixelView& pixels, QImage& rgb);
    ~RowConversion();
    RowConversion(const RowConversion&) = delete;
    RowConversion& operator=(const RowConversion&) = delete;

    /// Converts row `y`, unless it has been already.
    void need(int y);

private:
    class Chroma;

    const PixelView& pixels_;
    QImage& rgb_;
    std::unique_ptr<Chroma> chroma_; ///< Null for BGRA.
    int chromaRow_ = -1;
    std::vector<bool> done_;
};

} // namespace zv
