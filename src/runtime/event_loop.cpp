#include "runtime/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <mutex>

namespace zv {
namespace {

thread_local std::uint64_t postedByThisThread = 0;

} // namespace

void post(std::function<void()> work) {
    // Without a dispatcher the application is gone, and there will be no later turn.
    if (QObject* dispatcher = QAbstractEventDispatcher::instance()) {
        ++postedByThisThread;
        QMetaObject::invokeMethod(dispatcher, std::move(work), Qt::QueuedConnection);
    }
}

std::uint64_t postedCount() {
    return postedByThisThread;
}

struct Mailbox::State {
    std::mutex mutex;
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
};

Mailbox::Mailbox() : state_(std::make_shared<State>()) {}

Mailbox::~Mailbox() {
    // Destroyed outside the lock: the work that it drops may hold objects that post as they die.
    std::unique_ptr<QObject> receiver;
    const std::scoped_lock lock(state_->mutex);
    receiver = std::move(state_->receiver);
}

void Mailbox::Sender::post(std::function<void()> work) const {
    if (!state_) return;
    const std::scoped_lock lock(state_->mutex);
    if (state_->receiver) QMetaObject::invokeMethod(state_->receiver.get(), std::move(work), Qt::QueuedConnection);
}

} // namespace zv
