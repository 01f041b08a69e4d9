#pragma once

/// Turns a "host:port" text into an IPv4 address. A name lookup blocks the caller.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct Target {
    std::string host;
    std::string port;
    sockaddr_in address{};
};

/// Why a network path cannot be used.
enum PathReason : int {
    kPathReasonNone = 0,
    kPathCellularDenied = 1,
    kPathWifiDenied = 2,
    kPathLocalNetworkDenied = 3,
    kPathVpnInactive = 4,
};

/// None unless the host has 1 to 63 bytes and an IPv4 address, and the port is 1 to 65535.
[[nodiscard]] std::optional<Target> zv_ln_parse(std::string_view target);

[[nodiscard]] const char* zv_ln_reason_name(int reason);

/// The address of a dotted text, or the first IPv4 address of a name.
[[nodiscard]] std::optional<in_addr> zv_net_resolve4(const std::string& host);

/// The text before the last colon; the whole text when there is none.
[[nodiscard]] std::string_view hostOfTarget(std::string_view target);

/// A port of 1 to 65535 that fills the text, white space and a sign before it allowed.
[[nodiscard]] std::optional<std::uint16_t> parsePort(std::string_view text);

[[nodiscard]] sockaddr_in socketAddress(in_addr host, std::uint16_t port);
[[nodiscard]] bool isSameAddress(const sockaddr_in& left, const sockaddr_in& right);
[[nodiscard]] std::optional<in_addr> parseDotted(const std::string& text);
[[nodiscard]] std::string dottedText(in_addr address);

} // namespace zv
