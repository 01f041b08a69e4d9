#pragma once

#include <QImage>
#include <QRectF>

#include <functional>

namespace zv {

/// Fills `target` with an area of `source`, both of 32-bit pixels, by linear filtering.
/// Qt's scaler takes three times as long, and libyuv's loses a hundredth of every channel, opacity too.
/// `readying`, when given, is called with each row of `source` before that row is read, which may be only once it is.
void stretchImage(const QImage& source, const QRectF& area, QImage target, bool mirrored = false,
                  const std::function<void(int row)>& readying = {});

} // namespace zv
