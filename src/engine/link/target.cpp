#include "engine/link/target.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

namespace zv {
namespace {

constexpr std::size_t kMaxHostBytes = 63;

} // namespace

std::optional<Target> zv_ln_parse(std::string_view target) {
    const std::string host(hostOfTarget(target));
    if (host.empty() || host.size() > kMaxHostBytes || host.size() == target.size()) return std::nullopt;
    const auto port = parsePort(target.substr(host.size() + 1));
    const auto address = port ? zv_net_resolve4(host) : std::nullopt;
    if (!address) return std::nullopt;
    return Target{host, std::to_string(*port), socketAddress(*address, *port)};
}

const char* zv_ln_reason_name(int reason) {
    switch (reason) {
    case kPathReasonNone: return "не названа";
    case kPathCellularDenied: return "сотовая запрещена";
    case kPathWifiDenied: return "Wi-Fi запрещён";
    case kPathLocalNetworkDenied: return "Local Network запрещён";
    case kPathVpnInactive: return "VPN не активен";
    default: return "?";
    }
}

std::optional<in_addr> parseDotted(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address;
}

std::optional<in_addr> zv_net_resolve4(const std::string& host) {
    if (const auto dotted = parseDotted(host)) return dotted;
    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    return reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
}

std::string_view hostOfTarget(std::string_view target) {
    return target.substr(0, target.rfind(':'));
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), port);
    if (error != std::errc{} || end != text.end() || port == 0) return std::nullopt;
    return port;
}

sockaddr_in socketAddress(in_addr host, std::uint16_t port) {
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = host};
}

bool isSameAddress(const sockaddr_in& left, const sockaddr_in& right) {
    return left.sin_addr.s_addr == right.sin_addr.s_addr && left.sin_port == right.sin_port;
}

std::string dottedText(in_addr address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    return inet_ntop(AF_INET, &address, text.data(), text.size());
}

} // namespace zv
