#pragma once

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <utility>

namespace zv {

/// Where a stretch reads its source: the pixels of row `y`, of which it reads the columns of the area. Those of the
/// row asked for before stay valid until the next one is asked for, since each target row mixes two neighbours.
using SourceRows = std::function<const QRgb*(int y)>;

struct Tap;
/// Where a stretch reads, for each target row, the pixels of the source that lie at its place between two rows of
/// the source, already mixed by the tap's weight: the columns of the area, valid until the next row is asked for.
using MixedRows = std::function<const QRgb*(const Tap& rows)>;

class PlaneColumnMix;
/// Where a stretch reads, for each target row, the pixels that lie at its place between two rows of a source that
/// mixes its samples both ways before it converts them: it writes the pixels from `from` up to `to` of the row that
/// lies at the tap `rows`, its columns stretched by `columns`, into `out` from its first pixel on, and no others.
using StretchedRows =
    std::function<void(const Tap& rows, const PlaneColumnMix& columns, std::size_t from, std::size_t to, QRgb* out)>;

/// Fills `target` with an area of a source of `sourceSize`, both of 32-bit pixels, by linear filtering, reading each
/// row of the source as it needs it.
/// Qt's scaler takes three times as long, and libyuv's loses a hundredth of every channel, opacity too.
void stretchImage(QSize sourceSize, const SourceRows& rows, const QRectF& area, QImage target, bool mirrored = false);

/// Does the same, and keeps what it works out for a geometry (the taps of each row and column) while it stays the
/// same, as it does from one frame of a view to the next. On the thread that draws.
class Stretch {
public:
    Stretch();
    ~Stretch();
    Stretch(Stretch&&) noexcept;
    Stretch& operator=(Stretch&&) noexcept;

    void operator()(QSize sourceSize, const SourceRows& rows, const QRectF& area, QImage target, bool mirrored = false);
    /// Writes only the pixels `within` of a target of `targetSize`, each as the whole stretch writes it, into rows
    /// `stride` bytes apart of which the first begins with the pixel at `within.topLeft()`.
    void operator()(QSize sourceSize, const SourceRows& rows, const QRectF& area, QSize targetSize, const QRect& within,
                    std::uint8_t* out, qsizetype stride, bool mirrored = false);

    /// The same, of rows that the source mixes itself: each target row reads one row from `rows`, and only the columns
    /// are mixed here. A source that mixes its samples before it converts them gives each target row one converted
    /// row rather than two.
    void mixColumns(QSize sourceSize, const MixedRows& rows, const QRectF& area, QSize targetSize, const QRect& within,
                    std::uint8_t* out, qsizetype stride, bool mirrored = false);

    /// The same, of rows that the source mixes and stretches itself in its planes of NV12, whose column 0 is the
    /// column `offset` of a frame `frameWidth` pixels wide: each target row is written by `rows`. A picture shown
    /// narrower than it is then converts only the pixels shown.
    void stretchPlanes(QSize sourceSize, const StretchedRows& rows, int offset, int frameWidth, const QRectF& area,
                       QSize targetSize, const QRect& within, std::uint8_t* out, qsizetype stride,
                       bool mirrored = false);

    /// The columns of the source, from the first to the last, that writing the pixels `within` reads: those that
    /// `rows` must give.
    [[nodiscard]] std::pair<int, int> columnsRead(QSize sourceSize, const QRectF& area, QSize targetSize,
                                                  const QRect& within, bool mirrored = false);

private:
    struct Plan;
    Plan& planFor(QSize sourceSize, const QRectF& area, QSize targetSize, bool mirrored);
    std::unique_ptr<Plan> plan_;
};

/// The same from an image.
void stretchImage(const QImage& source, const QRectF& area, QImage target, bool mirrored = false);

} // namespace zv
