#include "engine/util/thread.h"

#include "os/vector_halves.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zv {

std::jthread startThread(const char* name, ThreadPriority priority, std::function<void(const std::stop_token&)> body) {
    return std::jthread([name, priority, body = std::move(body)](const std::stop_token& stop) {
        constexpr int kInteractiveNiceness = -10;
        // A thread starts with its starter's vector state. In the application the toolkit's start leaves the main
        // thread's upper vector halves set, and every thread started from it would run the card's mix and effects,
        // the take's coding and the blackbox's writing with each 128-bit instruction waiting on them.
        os::clearUpperVectorHalves();
        pthread_setname_np(pthread_self(), name);
        if (priority == ThreadPriority::interactive) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kInteractiveNiceness);
        }
        // A copy on this thread's stack for the body to look at after each sleep: the thread's own token lies in its
        // state on the heap, on a line that nothing else of a round touches. The look still reads the stop state that
        // both share, which lies on the heap too: the copy spares one cold line of the two.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): where the copy lies is what it is for.
        const std::stop_token own = stop;
        body(own);
    });
}

} // namespace zv
