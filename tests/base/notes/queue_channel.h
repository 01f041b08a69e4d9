#pragma once

#include "base/notes/blob_line.h"

#include <QStringList>

namespace zv::test {

/// A carrier that queues lines as the engine does, until the test takes them.
struct QueueChannel : ZVBlobLineChannel {
    bool sendBlobLine(const QString& line) override {
        if (!ZVBlobLine::valid(line) || waiting.size() >= capacity) return false;
        waiting << line;
        return true;
    }

    qsizetype capacity = ZVBlobLine::queue;
    QStringList waiting;
};

} // namespace zv::test
