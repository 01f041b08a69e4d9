#include "support/qt/spin.h"

#include "runtime/event_loop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace zv::test {

void drain() {
    constexpr int kMostRounds = 10'000;
    for (int round = 0; round < kMostRounds; ++round) {
        const auto postedBefore = postedCount();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (postedCount() == postedBefore) return;
    }
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    // The condition may depend on another thread or process, which wakes no event loop.
    QTimer heartbeat;
    heartbeat.start(5);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void spinFor(std::chrono::milliseconds duration) {
    (void)spinUntil([] { return false; }, duration);
}

} // namespace zv::test
