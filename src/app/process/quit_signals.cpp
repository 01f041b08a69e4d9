#include "app/process/quit_signals.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>

#include <cerrno>
#include <csignal>

namespace zv {
namespace {

/// Never closed: a handler may run at any time, on any thread.
int signalled = -1;

void noteSignal(int) {
    const int savedError = errno;
    ::eventfd_write(signalled, 1);
    errno = savedError;
}

} // namespace

void onQuitSignal(QObject* owner, std::function<void()> quit) {
    if (signalled < 0) signalled = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalled, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [quit = std::move(quit)] {
        eventfd_t count = 0;
        if (::eventfd_read(signalled, &count) == 0) quit();
    });

    struct sigaction action = {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

} // namespace zv
