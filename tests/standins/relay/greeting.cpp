// The stand-in relay's text lines: hellos, pairing, tickets and probes.

#include "engine/link/quic_inbox.h"
#include "engine/util/format.h"
#include "standins/link_end/listener.h"
#include "standins/relay/node.h"

#include <algorithm>
#include <sstream>

namespace zv::standin {
namespace {

using Stage = RelayClient::Stage;

constexpr unsigned kTicketLifetimeSeconds = 3600;

void refuse(RelayClient& client, const std::string& reason) {
    client.write(asBytes(std::string(kRelayErrorPrefix) + reason + "\n"));
    client.stage = Stage::closing;
}

std::string hexOf(ByteView bytes) {
    std::string hex;
    for (const std::uint8_t byte : bytes) hex += formatted("%02x", byte);
    return hex;
}

} // namespace

void Relay::Node::greet(RelayClient& client, std::string_view line) {
    observed.helloLines.emplace(line);
    std::istringstream words{std::string(line)};
    std::string greeting, version, token, role;
    words >> greeting >> version >> token >> role;
    if (greeting != "ZOLVANE-RELAY" || version != "1") return refuse(client, "proto");
    if (token == "PROBE") return answerProbe(client, role);

    for (std::string option; words >> option;) {
        if (option.starts_with("caps=") && options_.isOld) return refuse(client, "proto");
        if (option == "caps=udp1") client.wantsTicket = true;
    }
    if (role != "A" && role != "B") return refuse(client, "proto");
    if (!zv_relay_token_ok(token) || (!options_.token.empty() && token != options_.token))
        return refuse(client, "token");
    client.token = token;
    client.role = role.front();
    pair(client);
}

void Relay::Node::answerProbe(RelayClient& client, const std::string& token) {
    if (options_.isOld) return refuse(client, "proto");
    const char* verdict = options_.token.empty() || token == options_.token ? "ok" : "no";
    const auto waiting = std::ranges::count(clients_, Stage::waiting, &RelayClient::stage);
    client.write(asBytes(
        formatted("ZOLVANE-RELAY PROBE 1 %s %s %td\n", options_.name.c_str(), token.empty() ? "-" : verdict, waiting)));
    client.stage = Stage::probing;
}

void Relay::Node::pair(RelayClient& client) {
    client.stage = Stage::waiting;
    for (RelayClient& other : clients_) {
        if (&other == &client || other.token != client.token || other.stage >= Stage::closing) continue;
        if (other.role == client.role) {
            other.stage = Stage::closed; // The same side again: its old connection is dead.
        } else if (other.stage == Stage::waiting && !client.partner) {
            client.partner = &other;
            other.partner = &client;
            welcome(client);
            welcome(other);
            ++observed.pairs;
        }
    }
}

void Relay::Node::welcome(RelayClient& client) {
    client.stage = Stage::paired;
    client.write(asBytes(kRelayOkLine));
    if (client.quic) {
        zv_buf_put(client.outS1, {&kSecondStreamGreeting, 1});
        client.datagrams = std::make_unique<zv_dgq>();
        zv_dgq_init(*client.datagrams, nullptr);
    }
    if (!client.wantsTicket || legSockets_.empty()) return;

    RelayClient::Leg& leg = client.leg.emplace(RelayClient::Leg{});
    const TicketKey key = os::randomKey();
    os::randomBytes(leg.id);
    leg.checkNonce = os::randomU64();
    zv_uw_leg_set(leg.keys, LegRole::relay, key, leg.id, leg.id, zv_now());

    std::string ports;
    for (const os::FileDescriptor& socket : legSockets_)
        ports += (ports.empty() ? "" : ",") + std::to_string(portOf(socket));
    const std::string limit = options_.kbps == 0 ? "" : formatted(" kbps=%u", options_.kbps);
    client.write(asBytes(formatted("ZOLVANE-RELAY UDP-TICKET 1 %s %s %u %s%s\n", hexOf(leg.id).c_str(),
                                   hexOf(key).c_str(), kTicketLifetimeSeconds, ports.c_str(), limit.c_str())));
}

} // namespace zv::standin
