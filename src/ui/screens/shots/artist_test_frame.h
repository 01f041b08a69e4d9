#pragma once

#include "ui/kit/design/view.h"

#include <QImage>

namespace zv {

/// A drawn stand-in for a camera picture: a gradient, a square grid and a circle, so that a picture shows the
/// aspect, the crop, the mirroring and the blur of each video slot. Rounded by `zvVideoCornerRadius`.
class ArtistTestFrame : public View {
public:
    enum class Mode { fit, fill, backdrop, dropBackdrop };

    ArtistTestFrame(double aspect, Mode mode, bool mirrored = false, QWidget* parent = nullptr);

    /// The picture alone, `size` points, unmirrored and sharp.
    [[nodiscard]] static QImage picture(QSizeF size, double scale);
    /// The grid's lines: its step is a ninth of the shorter side, and a line on the far edge is drawn.
    [[nodiscard]] static double gridStep(QSizeF size) { return std::min(size.width(), size.height()) / 9; }

protected:
    void paint(QPainter& painter) override;

private:
    double aspect_;
    Mode mode_;
    bool mirrored_;
};

} // namespace zv
