#include "ui/screens/session/support/view_slot.h"

#include "ui/kit/design/layout.h"
#include "ui/screens/session/support/tween.h"

#include <QGridLayout>

#include <vector>

namespace zv {
namespace {

/// Tab reaches `content` where its slot lies among the window's controls, rather than after all of them, where Qt
/// puts whatever joins a window late.
void orderAtSlot(const QWidget& slot, QWidget& content) {
    QWidget* before = nullptr;
    for (QWidget* widget = slot.previousInFocusChain(); widget && widget != &slot && !widget->isWindow();
         widget = widget->previousInFocusChain()) {
        if (widget->focusPolicy() != Qt::NoFocus && !slot.isAncestorOf(widget)) {
            before = widget;
            break;
        }
    }
    if (!before) return;
    std::vector<QWidget*> controls;
    for (QWidget* widget = content.nextInFocusChain(); widget != &content && content.isAncestorOf(widget);
         widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() != Qt::NoFocus) controls.push_back(widget);
    }
    for (QWidget* control : controls) {
        QWidget::setTabOrder(before, control);
        before = control;
    }
}

} // namespace

ViewSlot::ViewSlot(QWidget* parent) : View(parent) {
    setLayout(layers({}));
}

void ViewSlot::hold(QWidget* content, double fadeSeconds) {
    // The content fades in through an effect of its own, which would draw nothing inside the slot's.
    const bool fades = fadeSeconds > 0 && content && content_ && animates(this) && !underEffect(this);
    settle();
    delete leaving_;
    leaving_ = std::exchange(content_, content);
    if (!fades) delete leaving_;
    if (content) {
        static_cast<QGridLayout*>(layout())->addWidget(content, 0, 0);
        orderAtSlot(*this, *content);
    }
    setShown(this, content != nullptr);
    if (!fades) return;

    auto* fade = new QVariantAnimation(content);
    fade_ = fade;
    fade->setDuration(qRound(fadeSeconds * 1000));
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, content,
            [content](const QVariant& opacity) { setViewOpacity(content, opacity.toDouble()); });
    connect(fade, &QVariantAnimation::finished, leaving_, &QObject::deleteLater);
    setViewOpacity(content, 0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ViewSlot::settle() {
    // At its end the fade draws the content whole, without its effect, and lets what it covered go.
    if (fade_) fade_->setCurrentTime(fade_->duration());
}

ViewSlot* videoSlot(ViewFactory make) {
    auto* slot = new ViewSlot;
    slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    observe(slot, [slot, make = std::move(make)] {
        QWidget* video = make ? make() : nullptr;
        untracked([&] { slot->hold(video); });
    });
    return slot;
}

} // namespace zv
