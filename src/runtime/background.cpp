#include "runtime/background.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace zv::detail {

QThreadPool& workerThreads() {
    // These threads mostly wait, so their number has nothing to do with the number of cores. They are not Qt's
    // global pool, which its painting splits large fills over and waits for: a long job there would stall a frame.
    struct WorkerThreads : QThreadPool {
        WorkerThreads() {
            setMaxThreadCount(32);
            qAddPostRoutine(endWorkerThreads);
        }
    };
    static WorkerThreads pool;
    return pool;
}

void endWorkerThreads() {
    // What a thread keeps for itself, its pooled network connections for one, goes when the thread ends. Ended
    // by the pool's own end among the program's static objects, a thread that had work in the last half minute
    // outlives the objects that would let its keepings go, and leaves them behind.
    workerThreads().waitForDone();
}

void runOnWorkerThread(std::function<void()> work) {
    workerThreads().start(std::move(work));
}

} // namespace zv::detail
