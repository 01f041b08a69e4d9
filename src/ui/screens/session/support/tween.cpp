#include "ui/screens/session/support/tween.h"

#include "ui/kit/design/environment.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace zv {

bool animates(const QWidget* view) {
    return view->isVisible() && !environmentOf(view).zvStaticRendering;
}

void setViewOpacity(QWidget* view, double opacity) {
    if (opacity >= 1) return view->setGraphicsEffect(nullptr);
    if (!view->graphicsEffect()) view->setGraphicsEffect(new QGraphicsOpacityEffect);
    static_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())->setOpacity(opacity);
}

bool underEffect(const QWidget* view) {
    for (; view; view = view->isWindow() ? nullptr : view->parentWidget()) {
        if (view->graphicsEffect()) return true;
    }
    return false;
}

Tween::Tween(QWidget* owner, Live<bool> on, double seconds) {
    untracked([&] { value_ = on() ? 1.0 : 0.0; });
    animation_.setDuration(qRound(seconds * 1000));
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, [this](const QVariant& step) {
        if (animation_.state() == QAbstractAnimation::Running) value_ = step.toDouble();
    });
    observeChange(&animation_, std::move(on), [this, owner](bool isOn) {
        const double target = isOn ? 1 : 0;
        animation_.stop();
        if (!animates(owner)) return static_cast<void>(value_.set(target));
        animation_.setStartValue(value_.peek());
        animation_.setEndValue(target);
        animation_.start();
    });
}

} // namespace zv
