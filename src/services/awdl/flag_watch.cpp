#include "services/awdl/flag_watch.h"

#include "runtime/background.h"

#include <QCoreApplication>

namespace zv {

ZVFlagWatch::ZVFlagWatch(double periodSeconds, std::function<bool()> read, std::function<void(bool)> onChange,
                         Clock& clock)
    : period_(periodSeconds), read_(std::move(read)), onChange_(std::move(onChange)), clock_(clock) {}

void ZVFlagWatch::start() {
    if (timer_.isActive()) return;
    refresh();
    timer_ = clock_.every(period_, [this] { refresh(); });
    QCoreApplication::instance()->installEventFilter(this);
}

void ZVFlagWatch::stop() {
    timer_.cancel();
    QCoreApplication::instance()->removeEventFilter(this);
}

void ZVFlagWatch::refresh() {
    if (std::exchange(busy_, true)) return;
    tasks_.startNow(readAndReport());
}

bool ZVFlagWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationActivate && watched == QCoreApplication::instance()) refresh();
    return false;
}

Task<> ZVFlagWatch::readAndReport() {
    const bool reading = co_await inBackground(read_);
    busy_ = false;
    ++reads_;
    if (std::exchange(value_, reading) == reading) co_return;
    const auto report = onChange_; // it may destroy the watch
    report(reading);
}

} // namespace zv
