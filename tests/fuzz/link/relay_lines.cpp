// Arbitrary bytes as a relay's answer, ticket line and probe answer.

#include "engine/link/relay_lines.h"
#include "engine/link/node_probe.h"

#include <algorithm>
#include <cstdlib>

using namespace zv;

namespace {

void readAnswer(const std::string& bytes) {
    zv_buf in;
    zv_buf_put(in, asBytes(bytes));
    std::string reason;
    zv_relay_ticket ticket;
    const int result = zv_relay_ok_tk(in, reason, ticket);

    const bool answered = result == kRelayPaired || result == kRelayRefused;
    if (answered == (in.size() == bytes.size())) std::abort();
    const bool portsAreSound =
        !ticket.ports.empty() && ticket.ports.size() <= kMaxTicketPorts && std::ranges::is_sorted(ticket.ports);
    if (ticket.ok != portsAreSound) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(asText({data, size}));
    const std::string ticketStart = std::string(kRelayOkLine) + "ZOLVANE-RELAY UDP-TICKET 1 ";
    readAnswer(input);
    readAnswer(ticketStart + input);
    readAnswer(ticketStart + std::string(16, '0') + " " + std::string(64, 'f') + " " + input);

    zv_np_res node;
    if (zv_np_parse_head("ZOLVANE-RELAY PROBE 1" + input, node) == 0 && !zv_np_json(node).ends_with('}')) std::abort();
    static_cast<void>(zv_relay_addr_ok(input));
    return 0;
}
