#pragma once

#include "engine/link/datagram_queue.h"
#include "engine/link/quic_session.h"
#include "engine/link/tls_session.h"
#include "engine/udp/leg_wire.h"
#include "os/file_descriptor.h"

#include <netinet/in.h>

#include <memory>
#include <optional>
#include <string>

namespace zv::standin {

/// One connection to the stand-in relay: a TCP socket, with or without TLS, or a QUIC session.
struct RelayClient {
    enum class Stage { greeting, probing, waiting, paired, closing, closed };

    /// The relay's side of this client's UDP leg.
    struct Leg {
        TicketId id{};
        zv_uw_leg keys;
        std::uint64_t checkNonce = 0;
        std::optional<sockaddr_in> address; ///< Once it has answered a check from there.
        int socket = -1;                    ///< The relay port that it used last.
    };

    Stage stage = Stage::greeting;
    std::string token;
    char role = 0;
    bool wantsTicket = false;
    RelayClient* partner = nullptr;
    std::optional<Leg> leg;

    zv_buf in;  ///< The main stream, decrypted.
    zv_buf out; ///< Only on TCP.
    bool inputEnded = false;

    os::FileDescriptor socket;
    std::unique_ptr<TlsSession> tls;
    bool isSniffed = false;
    bool isSecured = false;

    std::unique_ptr<QuicSession> quic;
    sockaddr_in address{};
    zv_buf inS1;
    bool greetedOnS1 = false;
    Ticks lastQuicRead = 0;
    zv_buf outS1; ///< Waits until the client opens that stream.
    /// Acknowledges this client's datagrams when its partner is on TCP and cannot.
    std::unique_ptr<zv_dgq> datagrams;

    /// Reads a TCP socket into `in`. TLS is used when the first byte is that of a handshake.
    void readSocket(const TlsCredentials& identity);
    void writeSocket();

    /// Sends a QUIC session's packets through the relay's one socket.
    void writeQuic(int quicSocket);
    void failQuic(int quicSocket, int error);

    void write(ByteView bytes);
    [[nodiscard]] std::size_t unsentBytes() const;

private:
    [[nodiscard]] bool hasDelivered();
};

} // namespace zv::standin
