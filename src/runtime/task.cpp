#include "runtime/task.h"

#include "runtime/event_loop.h"

#include <QtGlobal>
#include <algorithm>

namespace zv {

void TaskHandle::cancel() const {
    if (const auto fiber = fiber_.lock()) fiber->cancel();
}

bool TaskHandle::isRunning() const {
    const auto fiber = fiber_.lock();
    return fiber && !fiber->isFinished();
}

TaskHandle TaskScope::adopt(Task<> task, Begin begin) {
    std::erase_if(fibers_, [](const auto& fiber) { return fiber->isFinished(); });
    const auto fiber = std::make_shared<detail::Fiber>(std::exchange(task.frame_, nullptr));
    fibers_.push_back(fiber);
    begin == Begin::now ? fiber->resume() : fiber->wake();
    return TaskHandle(fiber);
}

void TaskScope::cancelAll() {
    for (const auto& fiber : fibers_) fiber->cancel();
}

void TaskScope::dropAll() {
    for (const auto& fiber : std::exchange(fibers_, {})) fiber->drop();
}

bool TaskScope::isIdle() const {
    return std::all_of(fibers_.begin(), fibers_.end(), [](const auto& fiber) { return fiber->isFinished(); });
}

void TaskScope::reportEscapedError() {
    try {
        throw;
    } catch (const Cancelled&) {
        // The way a cancelled task ends.
    } catch (const std::exception& error) {
        qWarning("task: ended with an error that nobody handled: %s", error.what());
    } catch (...) {
        qWarning("task: ended with an error that nobody handled");
    }
}

bool taskIsCancelled() {
    const detail::Fiber* fiber = detail::Fiber::current();
    return fiber && fiber->isCancelled();
}

void throwIfCancelled() {
    if (taskIsCancelled()) throw Cancelled();
}

Task<> nextTurn() {
    const Promise<> turn;
    post([turn] { turn.resolve(); });
    co_await turn;
}

Task<std::exception_ptr> failureOf(std::function<Task<>()> operation) {
    try {
        co_await operation();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return std::current_exception();
    }
    co_return nullptr;
}

} // namespace zv
