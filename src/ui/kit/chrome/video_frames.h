#pragma once

// What lies around and in place of a video picture.

#include "ui/kit/design/view.h"

namespace zv {

/// A 16:9 test picture that stands in for a camera. It fills its frame or fits in it, and is rounded by
/// `zvVideoCornerRadius`.
class ZVVideoTestCard : public View {
public:
    explicit ZVVideoTestCard(bool fill, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    bool fill_;
};

/// A rounded rectangle of a given size, whatever rectangle it is centred on.
struct ZVCenteredRoundedRect {
    QSizeF size;
    double radius;

    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};

/// The black ground of a video of `aspect` and the shadow that it casts, kept inside the stage's outline.
/// Give it the stage's whole area, under the video.
class ZVVideoShadow : public View {
public:
    ZVVideoShadow(Live<std::optional<double>> aspect, double radius, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    Live<std::optional<double>> aspect_;
    double radius_;
};

/// Holds what `make` builds from `zvVideoCornerRadius`, and builds it anew only when that changes.
class ZVVideoCorner : public View {
public:
    explicit ZVVideoCorner(std::function<QWidget*(double radius)> make, QWidget* parent = nullptr);

protected:
    void environmentChanged() override;

private:
    std::function<QWidget*(double)> make_;
    std::optional<double> radius_;
    QWidget* content_ = nullptr;
};

} // namespace zv
