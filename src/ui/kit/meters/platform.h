#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zv {

namespace ZVPlatform {

/// The width of one line of `text` in the interface typeface at `size`.
double textWidth(const QString& text, double size);

/// The running application's icon; null when it has none.
QIcon appIcon();

std::optional<QByteArray> pngData(const QImage& image);

} // namespace ZVPlatform

/// Runs `exit` for each press of Escape while the focus is in `widget`, which then goes no further.
void zvOnExit(QWidget* widget, std::function<void()> exit);

} // namespace zv
