#pragma once

/// The text lines with which a relay node pairs two engines: the hello, the answer and the UDP ticket.

#include "engine/util/buffer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

inline constexpr std::string_view kRelayOkLine = "ZOLVANE-RELAY OK\n";
inline constexpr std::string_view kRelayErrorPrefix = "ZOLVANE-RELAY ERR ";

/// Answers of the readers below.
inline constexpr int kRelayPaired = 1;
inline constexpr int kRelayPending = 0;
inline constexpr int kRelayRefused = -1;
inline constexpr int kRelayNotProtocol = -2;

using TicketId = std::array<std::uint8_t, 8>;
using TicketKey = std::array<std::uint8_t, 32>;
inline constexpr std::size_t kMaxTicketPorts = 8;

/// The relay's leave to run a UDP leg.
struct zv_relay_ticket {
    bool ok = false;  ///< A valid ticket came.
    bool bad = false; ///< A ticket line came, but was invalid.
    TicketId id{};
    TicketKey key{}; ///< Secret: the holder wipes it.
    std::uint32_t lifetime_s = 0;
    std::vector<std::uint16_t> ports; ///< Ascending.
    std::uint32_t kbps = 0;           ///< The relay's rate limit; 0 when it names none.
};

void wipeTicket(zv_relay_ticket& ticket);

struct RelayLine {
    std::string_view text; ///< Without the line end.
    std::size_t bytes = 0; ///< With it.
};

/// The line that ends within the first `maxBytes` of what is unread.
[[nodiscard]] std::optional<RelayLine> firstLine(std::string_view unread, std::size_t maxBytes);

/// Queues the hello line. An empty `via` or `caps` is left out; a line that is too long is not queued.
void zv_relay_hello_caps(zv_buf& out, std::string_view token, char role, std::string_view via, std::string_view caps);
void zv_relay_hello_via(zv_buf& out, std::string_view token, char role, std::string_view via);

/// Reads the relay's answer and consumes it when it is a pairing or a refusal.
int zv_relay_ok(zv_buf& in, std::string& reason);

/// The same, but also takes a ticket line that follows the OK and blanks it in the buffer.
int zv_relay_ok_tk(zv_buf& in, std::string& reason, zv_relay_ticket& ticket);

/// Parses a ticket line without its line end: 0 valid, -1 invalid.
int zv_relay_ticket_parse(std::string_view line, zv_relay_ticket& ticket);

/// Whether the answer means that the relay does not know the caps part of the hello.
[[nodiscard]] bool zv_relay_caps_refused(int result, std::string_view reason);

[[nodiscard]] bool zv_relay_token_ok(std::string_view token);
[[nodiscard]] bool zv_relay_node_ok(std::string_view node);
[[nodiscard]] bool zv_relay_addr_ok(std::string_view address);

} // namespace zv
