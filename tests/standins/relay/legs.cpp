// The stand-in relay's side of the UDP legs. It opens a datagram with its sender's ticket and seals
// the message again with the partner's.

#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "standins/relay/node.h"

#include <algorithm>

namespace zv::standin {
namespace {

using Leg = RelayClient::Leg;
using Bytes = std::vector<std::uint8_t>;

Bytes seal(Leg& leg, const LegMessage& message) {
    Bytes datagram(kMaxLegDatagramBytes);
    std::size_t length = 0;
    zv_uw_seal(leg.keys, message, datagram, length);
    datagram.resize(length);
    return datagram;
}

void sendTo(int socket, const sockaddr_in& address, ByteView datagram) {
    sendto(socket, datagram.data(), datagram.size(), 0, asGeneric(address), sizeof address);
}

void send(const Leg& leg, ByteView datagram) {
    if (leg.address) sendTo(leg.socket, *leg.address, datagram);
}

/// Nothing is forwarded to an address that has not answered a check, which proves that it receives there.
void answerHello(Leg& leg, int socket, const sockaddr_in& source, ByteView body) {
    ByteReader reader(body);
    const std::uint8_t type = reader.u8();
    const std::uint64_t nonce = reader.u64();
    if (type == kLegCheckAnswer && nonce == leg.checkNonce) {
        leg.address = source;
        leg.socket = socket;
    }
    const bool isChecked = leg.address && isSameAddress(*leg.address, source);
    const auto answer = isChecked ? legHelloBody(kLegHelloAnswer, nonce) : legHelloBody(kLegCheck, leg.checkNonce);
    sendTo(socket, source, seal(leg, {.kind = LegKind::hello, .body = answer}));
}

Bytes withFlippedBit(ByteView bytes) {
    Bytes copy(bytes.begin(), bytes.end());
    copy.back() ^= 1;
    return copy;
}

/// A data message under a new id, so that the receiver's queue does not discard it as a duplicate.
Bytes underNewId(std::uint32_t sequence, std::uint32_t id, ByteView envelope) {
    Bytes message(kQueueDataHeadBytes + envelope.size());
    ByteWriter(message).u8(kQueueData).u32(sequence).u32(id).bytes(envelope);
    return message;
}

} // namespace

void Relay::Node::receiveLeg(int socket, const sockaddr_in& source, ByteView datagram) {
    if (faults.udpBlocked) return;
    for (RelayClient& client : clients_) {
        LegDatagram plain;
        zv_uw_rx message;
        if (!client.leg || zv_uw_open(client.leg->keys, datagram, zv_now(), plain, message) != 0) continue;

        Leg& leg = *client.leg;
        if (message.kind == LegKind::hello) return answerHello(leg, socket, source, message.body);
        if (!leg.address || !isSameAddress(*leg.address, source)) return answerHello(leg, socket, source, {});
        leg.socket = socket;
        if (!client.partner || !client.partner->leg) return;

        observeMessage(message.body);
        if (message.body.front() == kQueueData) ++observed.legDatagrams;
        const Bytes forwarded = seal(*client.partner->leg, message);
        send(*client.partner->leg, forwarded);
        if (faults.tampering && message.stamp) tamper(client, message, datagram, forwarded);
        return;
    }
}

void Relay::Node::tamper(RelayClient& sender, const LegMessage& message, ByteView original, ByteView forwarded) {
    Leg& own = *sender.leg;
    Leg& partner = *sender.partner->leg;

    // What anyone on the path can do.
    send(partner, forwarded);
    send(partner, withFlippedBit(seal(partner, message)));
    send(own, original);

    // What only the relay can do. Numbers far in the past are delivered, and disturb no acknowledgement.
    constexpr std::uint32_t kLongAgo = 1U << 30;
    ByteReader head(message.body.subspan(1));
    const std::uint32_t past = head.u32() - kLongAgo;
    const ByteView envelope = message.body.subspan(kQueueDataHeadBytes);
    for (const auto& [leg, body] : {std::pair(&partner, underNewId(past, past, envelope)),
                                    std::pair(&partner, underNewId(past, past, withFlippedBit(envelope))),
                                    std::pair(&own, underNewId(past, past, envelope))}) {
        send(*leg, seal(*leg, {.kind = LegKind::service, .body = body}));
    }
}

} // namespace zv::standin
