#include "runtime/fiber.h"

#include "runtime/event_loop.h"
#include "runtime/observation.h"

#include <utility>

namespace zv::detail {
namespace {

thread_local Fiber* runningFiber = nullptr;

} // namespace

Fiber* Fiber::current() {
    return runningFiber;
}

void Fiber::resume() {
    if (isFinished() || !next_) return;
    const auto keepAlive = shared_from_this();
    Fiber* const outer = std::exchange(runningFiber, this);
    begun_ = running_ = true;
    untracked([this] { std::exchange(next_, nullptr).resume(); });
    running_ = false;
    runningFiber = outer;
    if (dropped_ || root_.done()) destroyFrames();
}

void Fiber::wake() {
    if (!next_ || std::exchange(wakePosted_, true)) return;
    post([weak = weak_from_this()] {
        if (const auto fiber = weak.lock()) {
            fiber->wakePosted_ = false;
            fiber->resume();
        }
    });
}

void Fiber::cancel() {
    cancelled_ = true;
    if (begun_ && isCancelled()) wake();
}

void Fiber::drop() {
    dropped_ = true;
    if (!running_) destroyFrames();
}

void Fiber::destroyFrames() {
    next_ = nullptr;
    if (const auto root = std::exchange(root_, nullptr)) root.destroy();
}

} // namespace zv::detail
