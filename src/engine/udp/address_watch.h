#pragma once

#include "engine/util/clock.h"
#include "os/file_descriptor.h"

namespace zv {

/// Notices that this machine has gained or lost an IPv4 address. It is polled, and never waits.
class AddressWatch {
public:
    /// False when the system does not allow it; the watch then never sees a change.
    bool open();

    /// One change comes as a burst of notices, so after a yes it keeps quiet for a moment. `mayHaveNotices` false
    /// says that the socket was found to hold nothing this moment (a `ReadySet` of the round), which spares the read.
    [[nodiscard]] bool hasChanged(Ticks now, bool mayHaveNotices = true);

    /// The socket that the notices come on, for a `ReadySet`; -1 when there is none.
    [[nodiscard]] int descriptor() const { return socket_.get(); }

    /// Forgets the changes so far, and answers whether there were any.
    bool drain();

private:
    os::FileDescriptor socket_;
    Ticks quietUntil_ = 0;
};

} // namespace zv
