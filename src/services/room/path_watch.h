#pragma once

#include "os/desktop/desktop_watch.h"
#include "runtime/event_loop.h"
#include "runtime/net/path_monitor.h"

#include <functional>

namespace zv {

/// Tells when trying to connect again has a chance: the network has come back, or the computer has woken.
/// It watches until it is destroyed, and calls on the thread that made it.
class ZVRoomPathWatch {
public:
    explicit ZVRoomPathWatch(std::function<void()> onReturn);

private:
    bool usable_ = true;
    Mailbox mailbox_;
    NetworkPathMonitor monitor_;
    os::DesktopWatch wake_;
};

} // namespace zv
