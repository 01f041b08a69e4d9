#include "engine/link/relay_lines.h"

#include "engine/link/target.h"
#include "os/crypto.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <span>

namespace zv {
namespace {

constexpr std::string_view kLinePrefix = "ZOLVANE-RELAY ";
constexpr std::string_view kTicketWord = "ZOLVANE-RELAY UDP-TICKET ";
constexpr std::string_view kTicketPrefix = "ZOLVANE-RELAY UDP-TICKET 1 ";
constexpr std::string_view kRatePrefix = "kbps=";
constexpr std::size_t kMaxLineBytes = 160;
constexpr std::size_t kMaxTicketLineBytes = 256;
constexpr std::size_t kMaxCapsBytes = 39;
constexpr std::size_t kMaxAddressBytes = 255;
constexpr std::uint32_t kMaxKbps = 1'000'000;

constexpr std::string_view kNodeCharacters = "abcdefghijklmnopqrstuvwxyz0123456789-";
constexpr std::string_view kTokenCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kHexDigits = "0123456789abcdef";

bool isWord(std::string_view text, std::size_t shortest, std::size_t longest, std::string_view characters) {
    return text.size() >= shortest && text.size() <= longest && text.find_first_not_of(characters) == text.npos;
}

/// Whether the text agrees with the prefix as far as both go.
bool mayStartWith(std::string_view text, std::string_view prefix) {
    return prefix.starts_with(text.substr(0, prefix.size()));
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (std::size_t end = text.find(separator); end != text.npos; end = text.find(separator)) {
        fields.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    fields.push_back(text);
    return fields;
}

/// A decimal of 1 to `largest`, without a leading zero.
std::optional<std::uint32_t> parsePositive(std::string_view text, std::uint32_t largest) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
    if (error != std::errc{} || end != text.end() || text.starts_with('0') || value > largest) return std::nullopt;
    return value;
}

bool parseHex(std::string_view text, ByteSpan out) {
    if (!isWord(text, 2 * out.size(), 2 * out.size(), kHexDigits)) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(kHexDigits.find(text[2 * i]) << 4 | kHexDigits.find(text[2 * i + 1]));
    }
    return true;
}

bool parsePorts(std::string_view text, std::vector<std::uint16_t>& ports) {
    for (const std::string_view field : split(text, ',')) {
        const auto port = parsePositive(field, std::numeric_limits<std::uint16_t>::max());
        if (!port || (!ports.empty() && *port <= ports.back())) return false;
        ports.push_back(static_cast<std::uint16_t>(*port));
    }
    return ports.size() <= kMaxTicketPorts;
}

bool parseRate(std::string_view text, std::uint32_t& kbps) {
    if (text.starts_with(kRatePrefix)) kbps = parsePositive(text.substr(kRatePrefix.size()), kMaxKbps).value_or(0);
    return kbps != 0;
}

bool parseTicket(std::string_view line, zv_relay_ticket& ticket) {
    enum Field { kId, kKey, kLifetime, kPorts, kRate };
    if (!line.starts_with(kTicketPrefix)) return false;
    const auto fields = split(line.substr(kTicketPrefix.size()), ' ');
    const bool hasRate = fields.size() == kRate + 1;
    if (!hasRate && fields.size() != kPorts + 1) return false;

    ticket.lifetime_s = parsePositive(fields[kLifetime], std::numeric_limits<std::uint32_t>::max()).value_or(0);
    return ticket.lifetime_s != 0 && parseHex(fields[kId], ticket.id) && parseHex(fields[kKey], ticket.key) &&
           parsePorts(fields[kPorts], ticket.ports) && (!hasRate || parseRate(fields[kRate], ticket.kbps));
}

} // namespace

std::optional<RelayLine> firstLine(std::string_view unread, std::size_t maxBytes) {
    const std::size_t end = unread.substr(0, maxBytes).find('\n');
    if (end == unread.npos) return std::nullopt;
    RelayLine line{.text = unread.substr(0, end), .bytes = end + 1};
    if (line.text.ends_with('\r')) line.text.remove_suffix(1);
    return line;
}

void wipeTicket(zv_relay_ticket& ticket) {
    os::wipe(ticket.key);
    ticket = {};
}

void zv_relay_hello_caps(zv_buf& out, std::string_view token, char role, std::string_view via, std::string_view caps) {
    std::string line = std::string("ZOLVANE-RELAY 1 ").append(token) + ' ' + role;
    if (!via.empty()) line.append(" via=").append(via);
    if (!caps.empty()) line.append(std::string(" caps=").append(caps).substr(0, kMaxCapsBytes));
    line += '\n';
    if (line.size() < kMaxLineBytes) zv_buf_put(out, asBytes(line));
}

void zv_relay_hello_via(zv_buf& out, std::string_view token, char role, std::string_view via) {
    zv_relay_hello_caps(out, token, role, via, {});
}

int zv_relay_ok(zv_buf& in, std::string& reason) {
    reason.clear();
    const std::string_view unread = asText(in.unread());
    const auto line = firstLine(unread, kMaxLineBytes);
    if (!line) {
        return unread.size() < kMaxLineBytes && mayStartWith(unread, kLinePrefix) ? kRelayPending : kRelayNotProtocol;
    }

    const bool refused = line->text.starts_with(kRelayErrorPrefix) && line->text.size() > kRelayErrorPrefix.size();
    if (!refused && line->text != kRelayOkLine.substr(0, kRelayOkLine.size() - 1)) return kRelayNotProtocol;
    if (refused) reason = line->text.substr(kRelayErrorPrefix.size());
    zv_buf_consume(in, line->bytes);
    return refused ? kRelayRefused : kRelayPaired;
}

int zv_relay_ok_tk(zv_buf& in, std::string& reason, zv_relay_ticket& ticket) {
    wipeTicket(ticket);
    const std::string_view unread = asText(in.unread());
    const std::string_view afterOk = unread.starts_with(kRelayOkLine) ? unread.substr(kRelayOkLine.size()) : "";
    if (afterOk.empty() || !mayStartWith(afterOk, kTicketWord)) return zv_relay_ok(in, reason);

    reason.clear();
    const auto line = firstLine(afterOk, kMaxTicketLineBytes);
    if (!line) return afterOk.size() < kMaxTicketLineBytes ? kRelayPending : kRelayNotProtocol;

    ticket.bad = zv_relay_ticket_parse(line->text, ticket) < 0;
    os::wipe(in.unread().subspan(kRelayOkLine.size(), line->bytes));
    zv_buf_consume(in, kRelayOkLine.size() + line->bytes);
    return kRelayPaired;
}

int zv_relay_ticket_parse(std::string_view line, zv_relay_ticket& ticket) {
    wipeTicket(ticket);
    ticket.ok = parseTicket(line, ticket);
    if (ticket.ok) return 0;
    wipeTicket(ticket);
    return -1;
}

bool zv_relay_caps_refused(int result, std::string_view reason) {
    return result == kRelayRefused && reason == "proto";
}

bool zv_relay_token_ok(std::string_view token) {
    return isWord(token, 8, 64, kTokenCharacters);
}

bool zv_relay_node_ok(std::string_view node) {
    return isWord(node, 1, 16, kNodeCharacters);
}

bool zv_relay_addr_ok(std::string_view address) {
    const std::string_view host = hostOfTarget(address);
    if (address.size() > kMaxAddressBytes || host.empty() || host.size() == address.size()) return false;
    return host.find_first_of(" \t\n") == host.npos && parsePort(address.substr(host.size() + 1));
}

} // namespace zv
