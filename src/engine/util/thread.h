#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace zv {

enum class ThreadPriority {
    normal,
    interactive, ///< Ahead of ordinary work, where the system lets this user ask for that.
};

/// A thread with a name of at most 15 bytes, as debuggers and `top` show it. The body's stop token lies on the
/// thread's own stack and shares the thread's stop state. The body starts with the upper vector halves clear,
/// whatever its starter left in them (`os::clearUpperVectorHalves`).
[[nodiscard]] std::jthread startThread(const char* name, ThreadPriority priority,
                                       std::function<void(const std::stop_token&)> body);

/// Asks the thread to stop and waits for it; harmless on one that does not run.
inline void stopThread(std::jthread& thread) {
    thread = {};
}

} // namespace zv
