#pragma once

/// The machine's interfaces and routes, as the calling thread's network namespace has them. Nothing is sent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::os {

enum class InterfaceKind { loopback, wired, wifi, cellular, other };

struct NetworkInterface {
    unsigned index = 0;
    std::string name;
    InterfaceKind kind = InterfaceKind::other;
    bool up = false;
    bool running = false; ///< It has a carrier.
    bool broadcast = false;
    std::vector<std::string> addresses; ///< Numeric, IPv4 and IPv6, without a scope.

    bool operator==(const NetworkInterface&) const = default;
};

/// In the order of their indices. Empty, with errno set, when the system does not tell.
[[nodiscard]] std::vector<NetworkInterface> networkInterfaces();

struct DefaultRoute {
    int family = 0;      ///< AF_INET or AF_INET6.
    std::string gateway; ///< Numeric; empty for a route straight into an interface, as a VPN has.
    unsigned interfaceIndex = 0;
    std::string interfaceName;
    bool inMainTable = true;
    std::uint32_t metric = 0;
};

/// The main table's first, IPv4 before IPv6, then by metric.
[[nodiscard]] std::vector<DefaultRoute> defaultRoutes();

/// The hardware address ("aa:bb:cc:dd:ee:ff") that is cached for a route's gateway.
[[nodiscard]] std::optional<std::string> gatewayHardwareAddress(const DefaultRoute& route);

/// The interface whose address packets to a numeric host would carry.
[[nodiscard]] std::optional<std::string> interfaceToward(const std::string& numericHost);

struct LinkState {
    bool up = false;
    bool running = false; ///< It has a carrier.
};

/// Of the interface of that name; nothing when there is none, or the system does not tell.
[[nodiscard]] std::optional<LinkState> linkState(const std::string& name);

/// The ways out of this machine.
struct NetworkPath {
    bool usable = false;                      ///< Some running interface has a default route.
    std::vector<NetworkInterface> interfaces; ///< Those that do, the preferred one first.
    std::vector<std::string> gateways;

    bool operator==(const NetworkPath&) const = default;
};

[[nodiscard]] NetworkPath currentNetworkPath();

} // namespace zv::os
