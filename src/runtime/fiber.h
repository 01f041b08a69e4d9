#pragma once

#include <coroutine>
#include <exception>
#include <memory>

namespace zv {

/// What an await throws in a task that has been cancelled.
struct Cancelled : std::exception {
    [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};

namespace detail {

/// One started task with the chain of tasks that it awaits. The machinery below task.h; not for direct use.
class Fiber : public std::enable_shared_from_this<Fiber> {
public:
    /// The fiber whose code is running on this thread, if any.
    [[nodiscard]] static Fiber* current();

    /// Takes ownership of a coroutine that has not begun.
    explicit Fiber(std::coroutine_handle<> root) : root_(root), next_(root) {}
    ~Fiber() { destroyFrames(); }

    /// Runs until the next suspension.
    void resume();
    /// Records where to go on once woken.
    void park(std::coroutine_handle<> frame) { next_ = frame; }
    /// Resumes on a later turn of the event loop.
    void wake();

    void cancel();
    /// Destroys the frames: now, or at their next suspension when they are running.
    void drop();

    /// While shielded, awaits go on as if the fiber had not been cancelled.
    void shield() { ++shields_; }
    void unshield() { --shields_; }

    [[nodiscard]] bool isCancelled() const { return cancelled_ && shields_ == 0; }
    [[nodiscard]] bool isDropped() const { return dropped_; }
    [[nodiscard]] bool isFinished() const { return dropped_ || !root_; }

private:
    void destroyFrames();

    std::coroutine_handle<> root_;
    std::coroutine_handle<> next_;
    int shields_ = 0;
    bool begun_ = false;
    bool running_ = false;
    bool wakePosted_ = false;
    bool cancelled_ = false;
    bool dropped_ = false;
};

} // namespace detail
} // namespace zv
