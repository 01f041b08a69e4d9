#include "runtime/background.h"

#include <QThreadPool>

namespace zv::detail {

QThreadPool& workerThreads() {
    // These threads mostly wait, so their number has nothing to do with the number of cores. They are not Qt's
    // global pool, which its painting splits large fills over and waits for: a long job there would stall a frame.
    struct WorkerThreads : QThreadPool {
        WorkerThreads() { setMaxThreadCount(32); }
    };
    // Like Qt's global pool, it waits for the work still running when the program ends.
    static WorkerThreads pool;
    return pool;
}

void runOnWorkerThread(std::function<void()> work) {
    workerThreads().start(std::move(work));
}

} // namespace zv::detail
