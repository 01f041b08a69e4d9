#include "ui/kit/meters/ticker.h"

#include <QEvent>
#include <QWidget>

#include <map>

namespace zv {

ZVTicker& ZVTicker::every(double periodSeconds) {
    // Never destroyed: a timer must not outlive the event loop in a static destructor.
    static auto* const tickers = new std::map<double, ZVTicker>;
    return tickers->try_emplace(periodSeconds, periodSeconds, systemClock()).first->second;
}

void ZVTicker::retain() {
    ++users_;
    if (!isRunning()) timer_ = clock_.every(period_, [this] { ++n.edit(); });
}

void ZVTicker::release() {
    users_ = std::max(users_ - 1, 0);
    if (users_ == 0) timer_.cancel();
}

ZVTicking::ZVTicking(QWidget* widget, ZVTicker& ticker, std::function<void()> refresh)
    : QObject(widget), ticker_(ticker), refresh_(std::move(refresh)) {
    widget->installEventFilter(this);
    if (widget->isVisible()) {
        hold(true);
    } else {
        untracked(refresh_);
    }
}

bool ZVTicking::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) hold(event->type() == QEvent::Show);
    return false;
}

void ZVTicking::hold(bool wanted) {
    if (std::exchange(holding_, wanted) == wanted) return;
    if (!wanted) {
        ticks_.stop();
        ticker_.release();
        return;
    }
    ticker_.retain();
    ticks_ = Observation([this] {
        static_cast<void>(ticker_.n.get());
        refresh_();
    });
}

} // namespace zv
