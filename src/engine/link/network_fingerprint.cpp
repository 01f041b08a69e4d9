#include "engine/link/network_fingerprint.h"

#include "os/network.h"

#include <sys/socket.h>

namespace zv {

std::string zv_netfp() {
    std::string fingerprint = "none";
    for (const os::DefaultRoute& route : os::defaultRoutes()) {
        if (route.family != AF_INET || !route.inMainTable) continue;
        const std::string interface = "if=" + (route.interfaceName.empty() ? "?" : route.interfaceName);
        if (!route.gateway.empty()) {
            return "gw=" + route.gateway + "/" + os::gatewayHardwareAddress(route).value_or(interface);
        }
        fingerprint = "gw=-/" + interface;
    }
    return fingerprint;
}

} // namespace zv
