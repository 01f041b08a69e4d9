#include "runtime/net/path_monitor.h"

namespace zv {

NetworkPathMonitor::NetworkPathMonitor(Handler onPath)
    : watch_([sender = mailbox_.sender(), handler = std::make_shared<Handler>(std::move(onPath))](
                 const os::NetworkPath& path) { sender.post([handler, path] { (*handler)(path); }); }) {}

} // namespace zv
