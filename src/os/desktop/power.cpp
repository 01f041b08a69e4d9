#include "os/desktop/power.h"

#include "os/desktop/bus_connection.h"
#include "os/file_descriptor.h"

namespace zv::os {
namespace {

constexpr const char* kApplicationName = "ZOLVANE";

/// logind holds the lock until its descriptor is closed.
struct IdleLock final : Inhibition {
    explicit IdleLock(int descriptor) : lock(descriptor) {}
    FileDescriptor lock;
};

/// The screen saver forgets an inhibition when its client leaves the bus.
struct ScreenSaverClient final : Inhibition {
    bus::Connection session{DBUS_BUS_SESSION};
};

} // namespace

std::unique_ptr<Inhibition> inhibitIdleSleep(const std::string& reason) {
    bus::Connection system(DBUS_BUS_SYSTEM);
    const bus::Message answer = system.call(bus::kLoginManager, "Inhibit", {"idle", kApplicationName, reason, "block"});
    int descriptor = -1;
    if (!answer || !dbus_message_get_args(answer.get(), nullptr, DBUS_TYPE_UNIX_FD, &descriptor, DBUS_TYPE_INVALID)) {
        return nullptr;
    }
    return std::make_unique<IdleLock>(descriptor);
}

std::unique_ptr<Inhibition> inhibitScreenSaver(const std::string& reason) {
    auto client = std::make_unique<ScreenSaverClient>();
    if (!client->session.call(bus::kScreenSaver, "Inhibit", {kApplicationName, reason})) return nullptr;
    return client;
}

std::optional<bool> isLidClosed() {
    return bus::Connection(DBUS_BUS_SYSTEM).booleanProperty(bus::kLoginManager, "LidClosed");
}

std::optional<bool> isScreenAsleep() {
    return bus::booleanIn(bus::Connection(DBUS_BUS_SESSION).call(bus::kScreenSaver, "GetActive"));
}

} // namespace zv::os
