#pragma once

/// The thread that runs the blackbox's turns, which makes each turn's last write itself.
///
/// Each turn's step hands its last write over, and the same thread makes it right after the step, so that no other
/// thread wakes for it. A write that a dying disk holds cannot hold the turns with it: once it has not returned within
/// the patience, the disk's thread gives it up as it gives up a call of its own, and the turns go on on a thread begun
/// afresh. The thread that hangs touches nothing of the blackbox again: once its write returns, if ever, it cuts the
/// write back out of its file and ends.
///
/// The engine's start and end; the turns' threads run `step` and `rest` in turn, one thread at a time.

#include "engine/blackbox/disk_calls.h"

#include <functional>
#include <memory>

namespace zv::blackbox {

class Turns {
public:
    /// `step` moves what the ring holds to disk through `calls`, handing over its last write; `rest` does the rest of
    /// the turn, and rests until the next.
    Turns(DiskCalls& calls, std::function<void()> step, std::function<void()> rest);
    /// Stops the turns.
    ~Turns();

    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    void start();

    /// Ends the turns once the thread that runs them ends its turn, or once its write is given up: never waiting for
    /// a disk that hangs longer than the patience.
    void stop();

    /// How many times the turns moved to a thread begun afresh, their write having hung on the one before.
    [[nodiscard]] int moves() const;

    /// What the turns' threads share with these turns and with the disk's thread that moves them on.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace zv::blackbox
