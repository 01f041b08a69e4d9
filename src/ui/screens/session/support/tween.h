#pragma once

#include "ui/kit/design/live.h"

#include <QEasingCurve>
#include <QVariantAnimation>

class QWidget;

namespace zv {

/// Whether a change in `view` should be animated: it is on screen, and not being drawn for a picture.
[[nodiscard]] bool animates(const QWidget* view);

/// Draws `view` at `opacity`. The costly off-screen pass exists only while that is below 1.
void setViewOpacity(QWidget* view, double opacity);

/// Whether `view`, or a view that holds it in its window, draws through an effect. Qt cannot draw an effect inside
/// another: the inner one finds the outer one's painter busy and draws nothing.
[[nodiscard]] bool underEffect(const QWidget* view);

/// An observable number that eases between 0 and 1 as a flag changes.
class Tween {
public:
    /// Jumps while `owner` does not animate.
    Tween(QWidget* owner, Live<bool> on, double seconds);

    [[nodiscard]] double operator()() const { return value_(); }

private:
    Observable<double> value_;
    QVariantAnimation animation_;
};

} // namespace zv
