#include "runtime/background.h"

#include <QThreadPool>

namespace zv::detail {

void runOnWorkerThread(std::function<void()> work) {
    // These threads mostly wait, so their number has nothing to do with the number of cores.
    constexpr int kLeastThreads = 32;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) return;
    if (pool->maxThreadCount() < kLeastThreads) pool->setMaxThreadCount(kLeastThreads);
    pool->start(std::move(work));
}

} // namespace zv::detail
