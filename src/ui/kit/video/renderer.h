#pragma once

#include "services/video/frames/frame.h"
#include "ui/kit/video/stretch.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace zv {

struct VideoPlacement {
    bool mirrored = false;
    bool fill = false;          ///< Cover the target, rather than fit inside it.
    QPointF focus = {0.5, 0.5}; ///< Kept near the middle when filling.
    QRectF crop = {};           ///< The part of the frame to show, 0 to 1; empty for all of it.
};

/// Draws frames into premultiplied ARGB images, on the processor. It keeps its working images between frames.
class ZVVRenderer {
public:
    static constexpr QImage::Format kTargetFormat = QImage::Format_ARGB32_Premultiplied;

    /// What the picture does not cover becomes transparent, unless the picture lies at `keptAround` and what is
    /// around it is to be kept. True when it covers everything.
    bool draw(const ZVVFrame& frame, QImage& target, const VideoPlacement& placement, const QRect& keptAround = {});
    /// The same, but of an upright frame the picture's rows from `leftOut.top()` to `leftOut.bottom()` are left as
    /// they are, for `drawPart` to draw where they are shown.
    bool draw(const ZVVFrame& frame, QImage& target, const VideoPlacement& placement, const QRect& keptAround,
              const QRect& leftOut);
    /// Writes the pixels `within` the picture that `draw` draws of an upright frame into a target of `size`, each as
    /// `draw` writes it, into rows `stride` bytes apart of which the first begins with the pixel at `within.topLeft()`.
    /// False, writing nothing, for a turned frame.
    bool drawPart(const ZVVFrame& frame, QSize size, const VideoPlacement& placement, const QRect& within,
                  std::uint8_t* out, qsizetype stride);
    /// Covers the target with a soft, dim version of the picture.
    void drawBackdrop(const ZVVFrame& frame, QImage& target, bool mirrored, QPointF focus, bool strong);
    /// Where `draw` puts the picture of an upright frame in a target of `size`, in its pixels.
    [[nodiscard]] static QRect placed(const ZVVFrame& frame, QSize size, const VideoPlacement& placement);
    /// Where the last drawing put the picture, in the target's pixels; all else of the target is transparent.
    [[nodiscard]] QRect drawn() const { return drawn_; }

private:
    struct Geometry;
    [[nodiscard]] static Geometry geometryOf(QSize pictureSize, QSize target, const VideoPlacement& placement);
    void stretchRows(const ZVVFrame& frame, const Geometry& geometry, const QRect& within, std::uint8_t* out,
                     qsizetype stride, bool mirrored);
    /// Of an NV12 frame shown at half its area's size or less, writes the pixels `within` from the frame shrunk in its
    /// own planes to the size shown: only the pixels shown are converted, and there is no stretch of converted rows.
    void shrinkRows(const ZVVFrame& frame, const Geometry& geometry, const QRect& within, std::uint8_t* out,
                    qsizetype stride, bool mirrored);
    /// The frame's area shrunk to the size shown, made once for each frame and geometry.
    const PixelView& shrunk(const ZVVFrame& frame, const Geometry& geometry);

    QImage converted_; ///< A turned frame, which is converted whole to be turned.
    Stretch stretch_;
    QImage small_;
    /// The frame last shrunk, and what of it to what size; its planes, luma then chroma.
    struct Shrunk {
        std::uint64_t frame = 0;
        QRect from, chromaFrom;
        QSize size;
        PixelView view;
        std::vector<std::uint8_t> luma, chroma;
    } shrunk_;
    QRect drawn_;
};

} // namespace zv
