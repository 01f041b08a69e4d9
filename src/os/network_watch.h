#pragma once

#include "os/file_descriptor.h"
#include "os/network.h"

#include <functional>
#include <thread>

namespace zv::os {

/// Reports the network path once at the start, and again whenever a link, an address or a route changes it.
class NetworkWatch {
public:
    /// Runs on the watch's own thread, and must not destroy the watch.
    using Handler = std::function<void(const NetworkPath&)>;

    explicit NetworkWatch(Handler onPath);
    /// After it returns the handler is not running.
    ~NetworkWatch();

private:
    void run();
    /// False when the watch is to end.
    bool waitForChange();

    Handler onPath_;
    FileDescriptor notifications_;
    FileDescriptor stop_;
    bool secondLookDue_ = false;
    std::thread thread_;
};

} // namespace zv::os
