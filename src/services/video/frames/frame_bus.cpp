#include "services/video/frames/frame_bus.h"

#include "runtime/event_loop.h"

namespace zv {
namespace {

/// What a sink holds. Its deliveries die with it.
struct SinkRegistration {
    ZVVFrameSink& sink;
    Mailbox mailbox;
};

} // namespace

struct ZVVFrameBus::ZVVSinkEntry {
    std::weak_ptr<SinkRegistration> registration; ///< Locked on the sink's thread only.
    Mailbox::Sender queue;
    bool scheduled = false;
};

Subscription ZVVFrameBus::addSink(ZVVFrameSink& sink) {
    const auto registration = std::make_shared<SinkRegistration>(sink);
    const std::lock_guard lock(mutex_);
    prune();
    schedule(sinks_.emplace_back(std::make_shared<ZVVSinkEntry>(registration, registration->mailbox.sender())));
    return registration;
}

std::size_t ZVVFrameBus::sinkCount() {
    const std::lock_guard lock(mutex_);
    prune();
    return sinks_.size();
}

void ZVVFrameBus::publish(ZVVFramePtr frame) {
    const std::lock_guard lock(mutex_);
    last_.swap(frame);
    ++published_;
    scheduleAll();
}

void ZVVFrameBus::setState(ZVVState state) {
    const std::lock_guard lock(mutex_);
    if (std::exchange(state_, state) != state) scheduleAll();
}

void ZVVFrameBus::refresh() {
    const std::lock_guard lock(mutex_);
    scheduleAll();
}

void ZVVFrameBus::setShareLayout(const QRectF& content, const QRectF& face, bool pending) {
    const std::lock_guard lock(mutex_);
    contentRect_ = content;
    faceRect_ = face;
    contentPending_ = pending;
}

void ZVVFrameBus::prune() {
    std::erase_if(sinks_, [](const auto& entry) { return entry->registration.expired(); });
}

void ZVVFrameBus::scheduleAll() {
    prune();
    for (const auto& entry : sinks_) schedule(entry);
}

void ZVVFrameBus::schedule(const std::shared_ptr<ZVVSinkEntry>& entry) {
    if (std::exchange(entry->scheduled, true)) {
        ++coalesced_;
        return;
    }
    entry->queue.post([weakBus = weak_from_this(), entry] {
        if (const auto bus = weakBus.lock()) bus->deliver(*entry);
    });
}

void ZVVFrameBus::deliver(ZVVSinkEntry& entry) {
    const auto registration = entry.registration.lock();
    if (!registration) return;
    std::unique_lock lock(mutex_);
    entry.scheduled = false;
    ++delivered_;
    const ZVVFramePtr frame = last_;
    const ZVVState state = state_;
    lock.unlock();
    registration->sink.zvvBus(*this, frame, state);
}

} // namespace zv
