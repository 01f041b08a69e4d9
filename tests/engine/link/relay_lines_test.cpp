#include "engine/link/relay_lines.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

const std::string kOk(kRelayOkLine);
const std::string kTicketHead = "ZOLVANE-RELAY UDP-TICKET 1 0011223344556677 " + std::string(62, 'a') + "0f ";

zv_buf bufferOf(const std::string& text) {
    zv_buf buffer;
    zv_buf_put(buffer, asBytes(text));
    return buffer;
}

TEST(RelayLines, WritesTheHello) {
    zv_buf out;
    zv_relay_hello_caps(out, "Token_01", 'B', "eu-1", "udp1");
    zv_relay_hello_via(out, "Token_01", 'A', "");
    zv_relay_hello_via(out, std::string(141, 'x'), 'B', "");
    EXPECT_EQ(asText(out.unread()), "ZOLVANE-RELAY 1 Token_01 B via=eu-1 caps=udp1\nZOLVANE-RELAY 1 Token_01 A\n");
}

TEST(RelayLines, ReadsTheAnswer) {
    const struct {
        std::string input;
        int result;
        std::string reason;
        std::size_t left;
    } cases[] = {
        {"ZOLVANE-RELAY OK\r\nZVNK", kRelayPaired, "", 4},
        {kOk + "ZVNK", kRelayPaired, "", 4},
        {"ZOLVANE-RELAY ERR token\n", kRelayRefused, "token", 0},
        {"ZOLVANE-RELAY ERR \n", kRelayNotProtocol, "", 19},
        {"ZOLVANE-REL", kRelayPending, "", 11},
        {"HTTP/1.1", kRelayNotProtocol, "", 8},
        {"ZOLVANE-RELAY " + std::string(145, 'x'), kRelayPending, "", 159},
        {"ZOLVANE-RELAY " + std::string(146, 'x'), kRelayNotProtocol, "", 160},
        {kOk + "ZOLVANE-RELAY UDP-TI", kRelayPending, "", 37},
        {kOk + "ZOLVANE-RELAY UDP-TICKET " + std::string(231, 'x'), kRelayNotProtocol, "", 273},
    };
    for (const auto& c : cases) {
        zv_buf in = bufferOf(c.input);
        std::string reason;
        zv_relay_ticket ticket;
        EXPECT_EQ(zv_relay_ok_tk(in, reason, ticket), c.result) << c.input;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(in.size(), c.left) << c.input;
    }
}

TEST(RelayLines, TakesATicketAndLeavesNoKeyInTheBuffer) {
    zv_buf in = bufferOf(kOk + kTicketHead + "600 443,3478 kbps=2500\r\nZVNK");
    std::string reason;
    zv_relay_ticket ticket;
    ASSERT_EQ(zv_relay_ok_tk(in, reason, ticket), kRelayPaired);
    EXPECT_TRUE(ticket.ok);
    EXPECT_EQ(ticket.id, (TicketId{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(ticket.key.back(), 0x0f);
    EXPECT_EQ(ticket.lifetime_s, 600U);
    EXPECT_EQ(ticket.ports, (std::vector<std::uint16_t>{443, 3478}));
    EXPECT_EQ(ticket.kbps, 2500U);
    EXPECT_EQ(asText(in.unread()), "ZVNK");
    EXPECT_EQ(asText(in.memory).find("aaaa"), std::string_view::npos);
}

TEST(RelayLines, PairsWithoutALegWhenTheTicketIsInvalid) {
    for (const char* tail :
         {"0 443", "060 443", "4294967296 443", "60 444,443", "60 443,", "60 65536", "60 443 ", "60  443",
          "60 1,2,3,4,5,6,7,8,9", "60 443 kbps=0", "60 443 kbps=1000001", "60 443 kbps=1 more", "60"}) {
        zv_buf in = bufferOf(kOk + kTicketHead + tail + "\n");
        std::string reason;
        zv_relay_ticket ticket;
        EXPECT_EQ(zv_relay_ok_tk(in, reason, ticket), kRelayPaired) << tail;
        EXPECT_TRUE(ticket.bad && !ticket.ok && ticket.key == TicketKey{}) << tail;
    }
}

TEST(RelayLines, ValidatesSettings) {
    EXPECT_TRUE(zv_relay_token_ok("aB3_-aB3"));
    for (const std::string& token : {std::string(7, 'a'), std::string(65, 'a'), std::string("with.dots")}) {
        EXPECT_FALSE(zv_relay_token_ok(token)) << token;
    }
    EXPECT_TRUE(zv_relay_node_ok("eu-1"));
    for (const char* node : {"", "EU", "seventeen-letters"}) EXPECT_FALSE(zv_relay_node_ok(node)) << node;
    for (const char* address : {"relay:443", "relay:+443", "[::1]:65535"})
        EXPECT_TRUE(zv_relay_addr_ok(address)) << address;
    for (const char* address :
         {"relay", "relay:", ":443", "relay:0", "relay:65536", "relay:44a", "re lay:443", "relay:-1"}) {
        EXPECT_FALSE(zv_relay_addr_ok(address)) << address;
    }
}

} // namespace
} // namespace zv
