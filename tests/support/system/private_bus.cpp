#include "support/system/private_bus.h"

#include <fstream>
#include <stdexcept>

namespace zv::test {
namespace {

Command daemonCommand(const TempFolder& folder, const std::string& address, const std::filesystem::path& services) {
    const std::string config = folder / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>" << address << "</listen>"
                          << (services.empty() ? "" : "<servicedir>" + services.string() + "</servicedir>") << R"(
        <auth>EXTERNAL</auth>
        <policy context="default">
          <allow user="*"/><allow own="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
        </policy></busconfig>)";
    return {"dbus-daemon", "--nofork", "--nosyslog", "--print-address", "--config-file=" + config};
}

} // namespace

PrivateBus::PrivateBus(Use use, const std::filesystem::path& services)
    : address_("unix:path=" + (folder_ / "bus").string()), daemon_(daemonCommand(folder_, address_, services)) {
    if (!daemon_.waitForOutput("guid=")) throw std::runtime_error("dbus-daemon did not start: " + daemon_.errors());
    if (use == Use::apart) return;
    sessionBus_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    systemBus_.emplace("DBUS_SYSTEM_BUS_ADDRESS", address_);
}

bool PrivateBus::hasOwner(const std::string& name) const {
    return call("org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner", {name}).starts_with("(true");
}

std::string PrivateBus::call(const std::string& destination, const std::string& path, const std::string& method,
                             const Command& arguments) const {
    Command command{"gdbus",     "call",          "--address", address_,   "--dest",
                    destination, "--object-path", path,        "--method", method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return mustRun(command);
}

} // namespace zv::test
