#pragma once

#include <rtc_base/thread.h>

#include <memory>

namespace zv {

/// Makes WebRTC's media thread, not yet started: the thread that reads and writes the sockets and runs the media
/// engine's work. Called by the peer factory, on any thread.
///
/// WebRTC's thread wakes its socket server for every task posted to it, even one that it posts to itself while it
/// runs a task, when it will look at its queue before it next waits in any case: each such wake-up is a write into
/// the server's pipe, an early end of the next wait and a read. This thread's server skips those and wakes for the
/// others: a post from another thread, or one made from inside the wait (a socket's event handled there), which
/// must end the wait for the task to run.
[[nodiscard]] std::unique_ptr<rtc::Thread> makeMediaThread();

} // namespace zv
