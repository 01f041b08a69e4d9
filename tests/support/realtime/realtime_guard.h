#pragma once

#include <cstddef>
#include <functional>

namespace zv::test {

/// What the audio callback must never do.
struct RealtimeViolations {
    std::size_t heapCalls = 0;    ///< Allocations and releases.
    std::size_t locks = 0;        ///< Not counted under a sanitizer, which has the locks to itself.
    std::size_t writes = 0;       ///< To a file or a socket, log lines among them; nor these under a sanitizer.
    std::size_t largestBlock = 0; ///< Bytes of the largest block asked for.
};

/// Whether locks and writes are counted: not under a sanitizer, which intercepts those calls itself.
[[nodiscard]] bool realtimeGuardSeesCallsIntoTheSystem();

/// Runs `code` and counts what it does on this thread, also deep inside libraries.
[[nodiscard]] RealtimeViolations watchRealtime(const std::function<void()>& code);

} // namespace zv::test
