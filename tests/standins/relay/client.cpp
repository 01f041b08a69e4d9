#include "standins/relay/client.h"

#include "engine/link/sockets.h"

#include <tuple>

namespace zv::standin {
namespace {

constexpr std::uint8_t kTlsHandshakeRecord = 22;

QuicSession::PacketSink sinkTo(int socket, const sockaddr_in& address) {
    return [socket, &address](ByteView packet) {
        sendto(socket, packet.data(), packet.size(), 0, asGeneric(address), sizeof address);
    };
}

} // namespace

void RelayClient::readSocket(const TlsCredentials& identity) {
    inputEnded = readAvailable(socket.get(), tls ? tls->inbox : in).ended;
    if (!isSniffed && !in.empty()) {
        isSniffed = true;
        if (in.unread().front() == kTlsHandshakeRecord) {
            tls = TlsSession::server(TlsSession::Flavour::anyVersion, identity);
            std::swap(tls->inbox, in);
        }
    }
    if (!tls) return;
    const int handshake = isSecured ? 1 : tls->handshake();
    isSecured = handshake == 1;
    if (handshake < 0 || (isSecured && !tls->decrypt(in))) inputEnded = true;
}

void RelayClient::writeSocket() {
    if (isSecured) {
        tls->encrypt(out.unread());
        zv_buf_clear(out);
    }
    if (!writeAvailable(socket.get(), tls ? tls->outbox : out)) stage = Stage::closed;
    if (stage == Stage::closing && unsentBytes() == 0 && hasDelivered()) stage = Stage::closed;
}

/// A socket closed while its peer still writes to it resets the connection, and the kernel forgets what it had not
/// yet delivered: the tail of what the partner sent before it left. So what the client sends meanwhile is read and
/// dropped, and the socket is closed once the client has acknowledged everything; a client that has gone leaves
/// nothing to wait for, since a reset empties the kernel's queue.
bool RelayClient::hasDelivered() {
    zv_buf unwanted;
    std::ignore = readAvailable(socket.get(), unwanted);
    return unacknowledgedInKernel(socket.get()) <= 0;
}

void RelayClient::writeQuic(int quicSocket) {
    if (quic->isOpen(QuicSession::kS1)) {
        quic->write(QuicSession::kS1, outS1.unread());
        zv_buf_clear(outS1);
    }
    const int error = quic->transmit(zv_now(), sinkTo(quicSocket, address));
    if (error != 0 || (stage == Stage::closing && unsentBytes() == 0)) failQuic(quicSocket, error);
}

void RelayClient::failQuic(int quicSocket, int error) {
    quic->close(error, zv_now(), sinkTo(quicSocket, address));
    stage = Stage::closed;
}

void RelayClient::write(ByteView bytes) {
    quic ? quic->write(QuicSession::kS0, bytes) : zv_buf_put(out, bytes);
}

std::size_t RelayClient::unsentBytes() const {
    if (quic) return quic->unacknowledged(QuicSession::kS0) + quic->unacknowledged(QuicSession::kS1);
    return out.size() + (tls ? tls->outbox.size() : 0);
}

} // namespace zv::standin
