#include "engine/blackbox/turns.h"

#include "engine/util/cycle_code.h"
#include "engine/util/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace zv::blackbox {

struct Turns::Shared {
    DiskCalls& calls;
    const std::function<void()> step;
    const std::function<void()> rest;

    std::mutex mutex; ///< Guards everything below.
    std::condition_variable ended;
    bool stopping = false;
    bool running = false; ///< A thread runs the turns, or is about to end its last.
    std::jthread thread;
    int moves = 0;
};

namespace {

/// The turns on this thread, until they stop, or until its write is given up, after which it ends touching nothing of
/// `shared` but its count of owners.
ZV_TURN_CODE void runTurns(const std::shared_ptr<Turns::Shared>& shared) {
    for (;;) {
        {
            const std::scoped_lock lock(shared->mutex);
            if (shared->stopping) break;
        }
        shared->step();
        if (!shared->calls.makeHandedOver()) return;
        shared->rest();
    }
    {
        const std::scoped_lock lock(shared->mutex);
        shared->running = false;
    }
    shared->ended.notify_all();
}

std::jthread startTurns(const std::shared_ptr<Turns::Shared>& shared) {
    return startThread("zv-blackbox", ThreadPriority::normal, [shared](const std::stop_token&) { runTurns(shared); });
}

/// Once the write of the thread that runs the turns was given up: that thread is left to end by itself, and a new one
/// goes on, unless the turns are stopping. On the disk's thread.
void moveOn(const std::shared_ptr<Turns::Shared>& shared) {
    constexpr auto kRetry = std::chrono::milliseconds(100);
    std::unique_lock lock(shared->mutex);
    if (!shared->running) return;
    std::jthread hung = std::move(shared->thread);
    if (hung.joinable()) hung.detach();
    while (!shared->stopping) {
        try {
            shared->thread = startTurns(shared);
            ++shared->moves;
            return;
        } catch (const std::system_error&) {
            // The process may have no thread to spare for a moment: the ring holds the turns' frames meanwhile.
            lock.unlock();
            std::this_thread::sleep_for(kRetry);
            lock.lock();
        }
    }
    shared->running = false;
    lock.unlock();
    shared->ended.notify_all();
}

} // namespace

Turns::Turns(DiskCalls& calls, std::function<void()> step, std::function<void()> rest)
    : shared_(std::make_shared<Shared>(calls, std::move(step), std::move(rest))) {
    // The disk's thread may outlive these turns and their calls, and holds what it runs.
    const std::weak_ptr<Shared> weak = shared_;
    calls.makeHandedOverOnTheCallersThread([weak] {
        if (const std::shared_ptr<Shared> shared = weak.lock()) moveOn(shared);
    });
}

Turns::~Turns() {
    stop();
}

void Turns::start() {
    const std::scoped_lock lock(shared_->mutex);
    if (shared_->running || shared_->stopping) return;
    shared_->running = true;
    shared_->thread = startTurns(shared_);
}

void Turns::stop() {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->ended.wait(lock, [&] { return !shared_->running; });
    std::jthread last = std::move(shared_->thread);
    lock.unlock();
    if (last.joinable()) last.join();
}

int Turns::moves() const {
    const std::scoped_lock lock(shared_->mutex);
    return shared_->moves;
}

} // namespace zv::blackbox
