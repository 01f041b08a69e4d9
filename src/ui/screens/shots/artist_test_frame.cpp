#include "ui/screens/shots/artist_test_frame.h"

#include "ui/kit/design/paint.h"
#include "ui/kit/design/palette.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

struct Treatment {
    double blur;
    double saturation;
    double grey;
};

constexpr Treatment kBackdrop{34, 1.2, 0.55};
constexpr Treatment kDropBackdrop{90, 1.2, 0.45};

/// A soft blur of about `radius` pixels: shrunk, then grown back smoothly, twice over.
QImage blurred(const QImage& image, double radius) {
    const double factor = std::max(1.0, radius / 3);
    const QSize small(std::max(1, int(image.width() / factor)), std::max(1, int(image.height() / factor)));
    QImage soft = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    soft = soft.scaled(small * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return soft.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void tint(QImage& image, double saturation, double grey) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const double r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            const auto channel = [&](double value) {
                return std::clamp(int(std::lround((luma + (value - luma) * saturation) * grey)), 0, qAlpha(pixel));
            };
            line[x] = qRgba(channel(r), channel(g), channel(b), qAlpha(pixel));
        }
    }
}

} // namespace

ArtistTestFrame::ArtistTestFrame(double aspect, Mode mode, bool mirrored, QWidget* parent)
    : View(parent), aspect_(aspect > 0 ? aspect : 16.0 / 9), mode_(mode), mirrored_(mirrored) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
}

QImage ArtistTestFrame::picture(QSizeF size, double scale) {
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (image.isNull()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    const double w = size.width();
    const double h = size.height();

    QLinearGradient ground(QPointF(0, 0), QPointF(w, h));
    ground.setStops({{0, ZVPalette::field}, {1, ZVPalette::copper.opacity(0.85)}});
    painter.fillRect(QRectF(0, 0, w, h), ground);

    const double step = gridStep(size);
    QPainterPath grid;
    for (double x = 0; x <= w + 0.5; x += step) grid.addPath(polyline({{x, 0}, {x, h}}));
    for (double y = 0; y <= h + 0.5; y += step) grid.addPath(polyline({{0, y}, {w, y}}));
    strokeLine(painter, grid, ZVColor::white.opacity(0.25), 1, Qt::FlatCap);

    const double d = 0.7 * std::min(w, h);
    strokeLine(painter, Shape::circle({w / 2, h / 2}, d).path(), ZVColor::white.opacity(0.9), 3);
    return image;
}

void ArtistTestFrame::paint(QPainter& painter) {
    if (size().isEmpty()) return;
    const QRectF slot = bounds();
    const QSizeF shape(aspect_, 1);
    const QRectF frame =
        centeredRect(slot.center(), shape.scaled(slot.size(), mode_ == Mode::fit ? Qt::KeepAspectRatio
                                                                                 : Qt::KeepAspectRatioByExpanding));
    const double scale = deviceScale(painter);
    QImage image = picture(frame.size(), scale);
    if (image.isNull()) return;
    if (mirrored_) image = image.mirrored(true, false);
    if (mode_ == Mode::backdrop || mode_ == Mode::dropBackdrop) {
        const Treatment treatment = mode_ == Mode::backdrop ? kBackdrop : kDropBackdrop;
        image = blurred(image, treatment.blur * scale);
        tint(image, treatment.saturation, treatment.grey);
    }

    painter.save();
    painter.setClipPath(Shape{slot, environment().zvVideoCornerRadius}.path());
    painter.drawImage(frame, image);
    painter.restore();
}

} // namespace zv
