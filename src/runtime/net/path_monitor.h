#pragma once

#include "os/network.h"
#include "os/network_watch.h"
#include "runtime/event_loop.h"

#include <functional>

namespace zv {

/// Reports the machine's network path on the thread that made it: once soon after the start, and again
/// at every change. The handler may destroy the monitor.
class NetworkPathMonitor {
public:
    using Handler = std::function<void(const os::NetworkPath&)>;

    explicit NetworkPathMonitor(Handler onPath);

private:
    Mailbox mailbox_;
    os::NetworkWatch watch_;
};

} // namespace zv
