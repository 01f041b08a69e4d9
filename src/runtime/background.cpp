#include "runtime/background.h"

#include <QThreadPool>

namespace zv::detail {

QThreadPool& workerThreads() {
    // These threads mostly wait, so their number has nothing to do with the number of cores. They are not Qt's
    // global pool, which its painting splits large fills over and waits for: a long job there would stall a frame.
    constexpr int kThreads = 32;
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool; // NOLINT(cppcoreguidelines-owning-memory): lives as long as the process.
        threads->setMaxThreadCount(kThreads);
        return threads;
    }();
    return *pool;
}

void runOnWorkerThread(std::function<void()> work) {
    workerThreads().start(std::move(work));
}

} // namespace zv::detail
