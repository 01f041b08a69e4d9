#include "os/network.h"

#include "os/file_descriptor.h"
#include "os/netlink.h"
#include "os/wifi.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <tuple>

namespace zv::os {
namespace {

using netlink::Attributes;

/// Calls `visit(header, attributes)` for every object of one kind in the routing tables.
template <typename Header, typename Visit>
void forEach(std::uint16_t request, Visit visit) {
    const auto messages = netlink::Request(NETLINK_ROUTE, request, netlink::bytesOf(Header{})).dump();
    if (!messages) return;
    for (const netlink::Message& message : *messages) {
        if (const auto header = netlink::valueAt<Header>(message)) visit(*header, Attributes(message, sizeof(Header)));
    }
}

std::string addressText(std::optional<ByteView> address) {
    if (!address || (address->size() != sizeof(in_addr) && address->size() != sizeof(in6_addr))) return {};
    std::array<char, INET6_ADDRSTRLEN> text{};
    ::inet_ntop(address->size() == sizeof(in_addr) ? AF_INET : AF_INET6, address->data(), text.data(), text.size());
    return text.data();
}

std::string addressText(const sockaddr_storage& address) {
    return addressText(address.ss_family == AF_INET
                           ? netlink::bytesOf(reinterpret_cast<const sockaddr_in&>(address).sin_addr)
                           : netlink::bytesOf(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr));
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::ranges::find(texts, text) != texts.end();
}

InterfaceKind kindOf(const ifinfomsg& link, const std::string& name, const std::vector<std::string>& wifiNames) {
    if (link.ifi_flags & IFF_LOOPBACK) return InterfaceKind::loopback;
    if (contains(wifiNames, name)) return InterfaceKind::wifi;
    if (link.ifi_type == ARPHRD_RAWIP || name.starts_with("ww")) return InterfaceKind::cellular;
    return link.ifi_type == ARPHRD_ETHER ? InterfaceKind::wired : InterfaceKind::other;
}

std::string interfaceName(unsigned index) {
    std::array<char, IF_NAMESIZE> name{};
    return ::if_indextoname(index, name.data()) ? name.data() : "";
}

DefaultRoute routeFrom(const rtmsg& header, const Attributes& attributes) {
    DefaultRoute route{.family = header.rtm_family,
                       .gateway = addressText(attributes.find(RTA_GATEWAY)),
                       .interfaceIndex = attributes.value<std::uint32_t>(RTA_OIF),
                       .inMainTable = header.rtm_table == RT_TABLE_MAIN,
                       .metric = attributes.value<std::uint32_t>(RTA_PRIORITY)};
    // Of a route with several next hops, the first stands for all.
    const ByteView hops = attributes.find(RTA_MULTIPATH).value_or(ByteView());
    if (const auto hop = netlink::valueAt<rtnexthop>(hops); hop && hop->rtnh_len <= hops.size()) {
        route.interfaceIndex = static_cast<unsigned>(hop->rtnh_ifindex);
        route.gateway = addressText(Attributes(hops.first(hop->rtnh_len), sizeof(rtnexthop)).find(RTA_GATEWAY));
    }
    route.interfaceName = interfaceName(route.interfaceIndex);
    return route;
}

/// Connecting a datagram socket only chooses the route.
std::optional<std::string> sourceAddressToward(const std::string& numericHost) {
    const addrinfo hints{.ai_flags = AI_NUMERICHOST, .ai_socktype = SOCK_DGRAM};
    addrinfo* found = nullptr;
    if (::getaddrinfo(numericHost.c_str(), "9", &hints, &found) != 0) return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> peer(found, ::freeaddrinfo);

    const FileDescriptor probe(::socket(peer->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_storage source{};
    socklen_t length = sizeof source;
    if (!probe || ::connect(probe.get(), peer->ai_addr, peer->ai_addrlen) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&source), &length) != 0) {
        return std::nullopt;
    }
    return addressText(source);
}

} // namespace

std::vector<NetworkInterface> networkInterfaces() {
    const std::vector<std::string> wifiNames = wifiInterfaceNames();
    std::vector<NetworkInterface> interfaces;
    forEach<ifinfomsg>(RTM_GETLINK, [&](const ifinfomsg& link, const Attributes& attributes) {
        const std::string name = attributes.text(IFLA_IFNAME);
        interfaces.push_back({.index = static_cast<unsigned>(link.ifi_index),
                              .name = name,
                              .kind = kindOf(link, name, wifiNames),
                              .up = (link.ifi_flags & IFF_UP) != 0,
                              .running = (link.ifi_flags & IFF_RUNNING) != 0,
                              .broadcast = (link.ifi_flags & IFF_BROADCAST) != 0});
    });
    if (interfaces.empty()) return interfaces;
    std::ranges::sort(interfaces, {}, &NetworkInterface::index);

    forEach<ifaddrmsg>(RTM_GETADDR, [&](const ifaddrmsg& address, const Attributes& attributes) {
        // On a point-to-point link IFA_ADDRESS is the far end.
        const std::string text = addressText(attributes.find(attributes.find(IFA_LOCAL) ? IFA_LOCAL : IFA_ADDRESS));
        const auto owner = std::ranges::find(interfaces, address.ifa_index, &NetworkInterface::index);
        if (owner != interfaces.end() && !text.empty()) owner->addresses.push_back(text);
    });
    return interfaces;
}

std::vector<DefaultRoute> defaultRoutes() {
    std::vector<DefaultRoute> routes;
    forEach<rtmsg>(RTM_GETROUTE, [&](const rtmsg& header, const Attributes& attributes) {
        const bool isInternet = header.rtm_family == AF_INET || header.rtm_family == AF_INET6;
        const bool isAlive = (header.rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) == 0;
        if (isInternet && isAlive && header.rtm_dst_len == 0 && header.rtm_type == RTN_UNICAST) {
            routes.push_back(routeFrom(header, attributes));
        }
    });
    std::ranges::sort(routes, {}, [](const DefaultRoute& route) {
        return std::tuple(!route.inMainTable, route.family != AF_INET, route.metric, route.interfaceIndex);
    });
    return routes;
}

std::optional<std::string> gatewayHardwareAddress(const DefaultRoute& route) {
    using HardwareAddress = std::array<std::uint8_t, 6>;
    std::optional<std::string> result;
    forEach<ndmsg>(RTM_GETNEIGH, [&](const ndmsg& neighbour, const Attributes& attributes) {
        const ByteView address = attributes.find(NDA_LLADDR).value_or(ByteView());
        if (static_cast<unsigned>(neighbour.ndm_ifindex) != route.interfaceIndex ||
            address.size() != sizeof(HardwareAddress) || addressText(attributes.find(NDA_DST)) != route.gateway) {
            return;
        }
        std::array<char, sizeof "aa:bb:cc:dd:ee:ff"> text{};
        std::snprintf(text.data(), text.size(), "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2],
                      address[3], address[4], address[5]);
        result = text.data();
    });
    return result;
}

std::optional<std::string> interfaceToward(const std::string& numericHost) {
    const std::optional<std::string> source = sourceAddressToward(numericHost);
    if (!source) return std::nullopt;
    // The addresses alone name the interface, the first by index where several hold it: neither the links nor the
    // wireless ones need asking.
    std::optional<unsigned> owner;
    forEach<ifaddrmsg>(RTM_GETADDR, [&](const ifaddrmsg& address, const Attributes& attributes) {
        if (addressText(attributes.find(attributes.find(IFA_LOCAL) ? IFA_LOCAL : IFA_ADDRESS)) == *source)
            owner = std::min(owner.value_or(address.ifa_index), address.ifa_index);
    });
    if (!owner) return std::nullopt;
    std::string name = interfaceName(*owner);
    return name.empty() ? std::nullopt : std::optional(std::move(name));
}

std::optional<LinkState> linkState(const std::string& name) {
    ifreq request{};
    if (name.empty() || name.size() >= sizeof request.ifr_name) return std::nullopt;
    name.copy(request.ifr_name, name.size());
    const FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket || ::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return std::nullopt;
    const auto flags = static_cast<unsigned>(request.ifr_flags);
    return LinkState{.up = (flags & IFF_UP) != 0, .running = (flags & IFF_RUNNING) != 0};
}

NetworkPath currentNetworkPath() {
    const std::vector<NetworkInterface> interfaces = networkInterfaces();
    NetworkPath path;
    for (const DefaultRoute& route : defaultRoutes()) {
        const auto interface = std::ranges::find(interfaces, route.interfaceIndex, &NetworkInterface::index);
        if (interface == interfaces.end() || !interface->running) continue;
        path.usable = true;
        if (std::ranges::count(path.interfaces, *interface) == 0) path.interfaces.push_back(*interface);
        if (!route.gateway.empty() && !contains(path.gateways, route.gateway)) path.gateways.push_back(route.gateway);
    }
    return path;
}

} // namespace zv::os
