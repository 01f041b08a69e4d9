#include "standins/relay/node.h"

#include "engine/link/quic_inbox.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "standins/link_end/listener.h"

#include <poll.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace zv::standin {
namespace {

using Stage = RelayClient::Stage;

constexpr int kRoundMs = 2;
constexpr std::size_t kMaxLineBytes = 160;
/// Beyond this the relay stops reading from the partner, so that a slow path is felt by the sender.
constexpr std::size_t kMaxBacklogBytes = 128 * 1024;
constexpr std::size_t kMaxUnsentDatagrams = 256;
constexpr int kPortAttempts = 20;

gnutls_datum_t datumOf(std::string& text) {
    return {reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned>(text.size())};
}

void forEachDatagram(int socket, const std::function<void(const sockaddr_in&, ByteView)>& take) {
    std::array<std::uint8_t, 2048> packet;
    sockaddr_in source{};
    socklen_t size = sizeof source;
    for (ssize_t length = 0;
         (length = recvfrom(socket, packet.data(), packet.size(), 0, asGeneric(source), &size)) >= 0;) {
        take(source, ByteView(packet).first(static_cast<std::size_t>(length)));
    }
}

/// The frame inside one of a QUIC client's datagrams, when it is new.
ByteView terminateDatagram(zv_dgq& queue, ByteView message) {
    ByteView frame;
    if (ByteReader(message).u8() == kQueueProbe) zv_dgq_on_probe(queue, message, zv_now());
    return zv_dgq_on_data(queue, message, zv_now(), frame) == 1 ? frame : ByteView{};
}

} // namespace

Relay::Node::Node(Options options) : options_(std::move(options)), identity_(newTlsCredentials()) {
    const gnutls_datum_t certificate = datumOf(options_.certificatePem);
    const gnutls_datum_t key = datumOf(options_.keyPem);
    if (certificate.size > 0 &&
        gnutls_certificate_set_x509_key_mem(identity_.get(), &certificate, &key, GNUTLS_X509_FMT_PEM) < 0) {
        throw std::runtime_error("the relay's certificate or key is unusable");
    }
    listen();
    while (legSockets_.size() < options_.udpPorts) legSockets_.push_back(bindUdp(options_.address, 0));
    std::ranges::sort(legSockets_, {}, portOf);
}

void Relay::Node::listen() {
    // A free TCP port may be taken as a UDP port.
    for (int attempt = 1; !quicSocket_; ++attempt) {
        listener_ = listenTcp(options_.address, options_.port);
        port = portOf(listener_);
        try {
            quicSocket_ = bindUdp(options_.address, port);
        } catch (const std::system_error&) {
            if (options_.port != 0 || attempt == kPortAttempts) throw;
        }
    }
}

void Relay::Node::runRound() {
    waitForInput();
    const std::scoped_lock lock(mutex);
    while (os::FileDescriptor socket = acceptNext(listener_)) clients_.emplace_back().socket = std::move(socket);
    forEachDatagram(quicSocket_.get(), std::bind_front(&Node::receiveQuic, this));
    for (const os::FileDescriptor& socket : legSockets_) {
        forEachDatagram(socket.get(), std::bind_front(&Node::receiveLeg, this, socket.get()));
    }

    for (RelayClient& client : clients_) serve(client);
    const bool dropAll = std::exchange(dropRequested, false);
    for (RelayClient& client : clients_) {
        if (client.stage == Stage::closed) continue;
        if (client.quic) dropAll ? client.failQuic(quicSocket_.get(), 0) : client.writeQuic(quicSocket_.get());
        if (client.socket && !isFrozen(client)) client.writeSocket();
        if (dropAll) client.stage = Stage::closed;
    }
    removeClosed();
}

void Relay::Node::waitForInput() {
    std::vector<pollfd> sockets{{listener_.get(), POLLIN}, {quicSocket_.get(), POLLIN}};
    for (const os::FileDescriptor& socket : legSockets_) sockets.push_back({socket.get(), POLLIN});
    {
        const std::scoped_lock lock(mutex);
        for (const RelayClient& client : clients_) {
            if (client.socket && mayRead(client)) sockets.push_back({client.socket.get(), POLLIN});
        }
    }
    poll(sockets.data(), sockets.size(), kRoundMs);
}

bool Relay::Node::isFrozen(const RelayClient& client) const {
    return faults.tcpFrozen && client.socket && client.stage == Stage::paired;
}

bool Relay::Node::mayRead(const RelayClient& client) const {
    if (isFrozen(client) || client.inputEnded || client.stage >= Stage::closing) return false;
    return !client.partner || client.partner->unsentBytes() < kMaxBacklogBytes;
}

bool Relay::Node::isQuicReadDue(const RelayClient& client) const {
    return zv_now() - client.lastQuicRead >= ticksFromMs(faults.quicReadEveryMs);
}

void Relay::Node::receiveQuic(const sockaddr_in& source, ByteView packet) {
    auto client = std::ranges::find_if(
        clients_, [&source](const RelayClient& known) { return known.quic && isSameAddress(known.address, source); });
    if (client == clients_.end()) {
        auto session =
            QuicSession::server(TlsSession::server(TlsSession::Flavour::quic, identity_),
                                {localAddressOf(quicSocket_.get()).value(), source}, packet,
                                {.datagrams = options_.quicDatagrams, .streams = options_.quicStreams}, zv_now());
        if (!session) return;
        client = clients_.emplace(clients_.end());
        client->quic = std::move(session);
        client->address = source;
    }
    if (client->inputEnded || client->stage == Stage::closed) return;
    const int error = client->quic->receive(packet, zv_now());
    if (error == NGTCP2_ERR_DRAINING) {
        // Its last words are still to be passed on, unless a late reader loses them.
        if (faults.quicReadEveryMs == 0) client->quic->read(QuicSession::kS0, client->in);
        client->inputEnded = true;
    } else if (error != 0) {
        client->failQuic(quicSocket_.get(), error);
    }
}

void Relay::Node::serve(RelayClient& client) {
    if (client.stage >= Stage::closing) return;
    if (client.socket && mayRead(client)) client.readSocket(identity_);
    if (client.quic && mayRead(client) && isQuicReadDue(client)) {
        client.lastQuicRead = zv_now();
        client.quic->read(QuicSession::kS0, client.in);
        client.quic->read(QuicSession::kS1, client.inS1);
        client.inputEnded = client.quic->wasEndedByPeer(QuicSession::kS0);
    }

    while (client.stage == Stage::greeting || client.stage == Stage::probing) {
        const auto line = firstLine(asText(client.in.unread()), kMaxLineBytes);
        if (!line) break;
        const std::string text(line->text);
        zv_buf_consume(client.in, line->bytes);
        client.stage == Stage::probing ? client.write(asBytes(text + "\n")) : greet(client, text);
    }
    if (client.stage == Stage::paired) {
        forwardFrames(client.in, std::bind_front(&RelayClient::write, client.partner));
        if (client.quic) forwardQuicFlows(client);
    }
    if (client.inputEnded) client.stage = Stage::closing;
}

/// Only whole frames are passed on, since several flows may meet in the partner's one stream.
void Relay::Node::forwardFrames(zv_buf& from, const std::function<void(ByteView)>& to) {
    zv_frame frame;
    std::size_t length = 0;
    while (const int parsed = zv_parse(from.unread(), frame, length)) {
        if (parsed < 0) length = from.size();
        observed.frameTypes.insert(parsed < 0 ? 0 : static_cast<unsigned>(frame.type));
        to(from.unread().first(length));
        zv_buf_consume(from, length);
    }
}

void Relay::Node::forwardQuicFlows(RelayClient& client) {
    RelayClient& partner = *client.partner;
    if (!client.inS1.empty() && !std::exchange(client.greetedOnS1, true)) zv_buf_consume(client.inS1, 1);
    forwardFrames(client.inS1,
                  [&partner](ByteView frame) { zv_buf_put(partner.quic ? partner.outS1 : partner.out, frame); });

    for (const ByteView message : client.quic->takeDatagrams()) {
        observeMessage(message);
        if (!partner.quic) {
            partner.write(terminateDatagram(*client.datagrams, message));
        } else if (partner.quic->unsentDatagrams() < kMaxUnsentDatagrams) {
            partner.quic->writeDatagram(message);
        }
    }
    std::array<std::uint8_t, kQueueAckBytes> ack;
    if (!partner.quic && zv_dgq_ack(*client.datagrams, zv_now(), ack) > 0) client.quic->writeDatagram(ack);
}

void Relay::Node::observeMessage(ByteView message) {
    if (message.size() <= kQueueDataHeadBytes || message.front() != kQueueData) return;
    zv_frame frame;
    const bool isFrame = parseWholeFrame(message.subspan(kQueueDataHeadBytes), frame);
    observed.frameTypes.insert(isFrame ? static_cast<unsigned>(frame.type) : 0);
}

/// The partner of a client that leaves gets what is under way to it, and is then closed too.
void Relay::Node::removeClosed() {
    for (RelayClient& client : clients_) {
        if (client.stage < Stage::closing || !client.partner) continue;
        RelayClient& partner = *std::exchange(client.partner, nullptr);
        partner.partner = nullptr;
        partner.stage = std::max(partner.stage, Stage::closing);
    }
    clients_.remove_if([](const RelayClient& client) { return client.stage == Stage::closed; });
}

} // namespace zv::standin
