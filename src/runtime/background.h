#pragma once

#include "runtime/event_loop.h"
#include "runtime/task.h"

class QThreadPool;

namespace zv {

namespace detail {
/// The threads that blocking work of ours runs on.
QThreadPool& workerThreads();
void runOnWorkerThread(std::function<void()> work);
/// Waits for the work still running and ends the threads; later work starts new ones. Done when the application
/// object goes, while what the threads keep may still be let go.
void endWorkerThreads();
} // namespace detail

/// Runs blocking `work` on a worker thread, and gives its result or its error to the awaiting task.
/// The work goes on when that task is cancelled or dropped, so it must own everything that it uses.
template <std::invocable Work, class T = std::invoke_result_t<Work&>>
Task<T> inBackground(Work work) {
    struct Job {
        Work work;
        std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> result;
        std::exception_ptr error;
    };

    throwIfCancelled();
    const auto job = std::make_shared<Job>(Job{std::move(work)});
    const Promise<> finished;
    const Mailbox mailbox;
    // The promise stays on this thread; the mailbox drops the message if the frame is gone.
    detail::runOnWorkerThread([job, sender = mailbox.sender(), finished = &finished] {
        try {
            if constexpr (std::is_void_v<T>) {
                job->work();
            } else {
                job->result.emplace(job->work());
            }
        } catch (...) {
            job->error = std::current_exception();
        }
        sender.post([finished] { finished->resolve(); });
    });
    co_await finished;
    if (job->error) std::rethrow_exception(job->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*job->result);
}

} // namespace zv
