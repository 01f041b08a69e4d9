#pragma once

#include <QImage>
#include <QRectF>

namespace zv {

/// Fills `target` with an area of `source`, both of 32-bit pixels, by linear filtering.
/// Qt's scaler takes three times as long, and libyuv's loses a hundredth of every channel, opacity too.
void stretchImage(const QImage& source, const QRectF& area, QImage target, bool mirrored = false);

} // namespace zv
