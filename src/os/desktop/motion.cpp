#include "os/desktop/motion.h"

#include "os/desktop/bus_connection.h"

namespace zv::os {

bool desktopReducesMotion() {
    bus::Connection session(DBUS_BUS_SESSION);
    const std::optional<bool> animates = bus::booleanIn(
        session.call(bus::kDesktopSettings, "Read", {"org.gnome.desktop.interface", "enable-animations"}));
    return animates.has_value() && !*animates;
}

} // namespace zv::os
