#include "ui/kit/design/scroll_catcher.h"

#include "ui/kit/design/environment.h"

#include <QWheelEvent>
#include <QWidget>

namespace zv {
namespace {

double amountOf(const QWheelEvent& event) {
    constexpr double kPointsPerNotch = 8;
    // X11 also reports pixels for an ordinary wheel, in a unit that differs from driver to driver.
    const bool smooth = event.phase() != Qt::NoScrollPhase || event.deviceType() == QInputDevice::DeviceType::TouchPad;
    const double amount = smooth && !event.pixelDelta().isNull()
                              ? event.pixelDelta().y()
                              : kPointsPerNotch * event.angleDelta().y() / int{QWheelEvent::DefaultDeltasPerStep};
    return event.inverted() ? -amount : amount;
}

class ZVScrollCatcher : public QObject {
public:
    ZVScrollCatcher(QWidget* widget, std::function<bool(QPointF, double)> onScrollAt)
        : QObject(widget), widget_(widget), onScrollAt_(std::move(onScrollAt)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !widget_->isEnabled() || environmentOf(widget_).zvStaticRendering)
            return false;
        const auto& wheel = *static_cast<QWheelEvent*>(event);
        const auto onScrollAt = onScrollAt_; // The receiver may delete the widget, and this with it.
        event->setAccepted(onScrollAt(wheel.position(), amountOf(wheel)));
        return event->isAccepted();
    }

private:
    QWidget* widget_;
    std::function<bool(QPointF, double)> onScrollAt_;
};

} // namespace

void zvOnScroll(QWidget* widget, std::function<void(double)> onScroll) {
    zvOnScrollAt(widget, [onScroll = std::move(onScroll)](QPointF, double amount) {
        onScroll(amount);
        return true;
    });
}

void zvOnScrollAt(QWidget* widget, std::function<bool(QPointF, double)> onScrollAt) {
    new ZVScrollCatcher(widget, std::move(onScrollAt));
}

} // namespace zv
