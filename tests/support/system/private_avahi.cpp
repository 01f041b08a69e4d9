#include "support/system/private_avahi.h"

#include <fstream>
#include <stdexcept>

namespace zv::test {

PrivateAvahi::PrivateAvahi(const PrivateBus& bus) {
    // The daemon gives its runtime folder to the user "avahi", and the namespace has no user but root.
    std::ofstream(folder_ / "passwd") << "root:x:0:0::/root:/bin/sh\navahi:x:0:0::/run:/bin/false\n";
    std::ofstream(folder_ / "group") << "root:x:0:\navahi:x:0:\n";
    std::ofstream(folder_ / "config") << "[server]\nhost-name=host\nuse-ipv6=no\ndeny-interfaces=lo\n";
    mustRun({"mount", "--bind", folder_ / "passwd", "/etc/passwd"});
    mustRun({"mount", "--bind", folder_ / "group", "/etc/group"});

    daemon_.emplace(Command{"/usr/sbin/avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "--file",
                            folder_ / "config"},
                    EnvironmentChanges{{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
    if (!daemon_->waitForOutput("Server startup complete"))
        throw std::runtime_error("avahi-daemon: " + daemon_->errors());
}

} // namespace zv::test
