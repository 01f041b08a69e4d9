#pragma once

#include "engine/link/tls_session.h"
#include "engine/util/buffer.h"
#include "engine/util/clock.h"

#include <netinet/in.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace zv {

inline constexpr std::string_view kRelayAlpn = "vantrell-relay/1";

/// One QUIC connection with the relay protocol's three flows: the streams S0 and S1, which the client
/// opens, and datagrams. It owns no socket: its one thread hands it packets and sends those it makes.
/// Functions that can fail answer 0 or an ngtcp2 error, after which the connection is over.
class QuicSession {
public:
    enum StreamIndex : std::size_t { kS0, kS1 };
    using PacketSink = std::function<void(ByteView packet)>;

    static constexpr std::size_t kConnectionIdBytes = 8;
    static constexpr std::size_t kMaxPacketBytes = 1252; ///< Fits the smallest MTU in common use, 1280.

    struct Addresses {
        sockaddr_in local{};
        sockaddr_in remote{};
    };

    [[nodiscard]] static std::unique_ptr<QuicSession> client(std::unique_ptr<TlsSession> tls, Addresses addresses,
                                                             Ticks now);
    /// What a server grants its client.
    struct Offer {
        bool datagrams = true;
        std::size_t streams = 2; ///< A client needs both S0 and S1.
    };

    /// The other end, for a client's first packet; none when it is not one.
    [[nodiscard]] static std::unique_ptr<QuicSession> server(std::unique_ptr<TlsSession> tls, Addresses addresses,
                                                             ByteView firstPacket, Offer offer, Ticks now);
    ~QuicSession();
    QuicSession(const QuicSession&) = delete;
    QuicSession& operator=(const QuicSession&) = delete;

    int receive(ByteView packet, Ticks now);

    /// Runs the timers and sends what congestion control allows: S0 first, then datagrams, then S1.
    int transmit(Ticks now, const PacketSink& send);

    /// Tells the peer that the connection is over, for the given error or for none.
    void close(int error, Ticks now, const PacketSink& send);

    [[nodiscard]] bool isEstablished() const;
    [[nodiscard]] bool peerTakesDatagrams() const;
    [[nodiscard]] const TlsSession& tls() const { return *tls_; }
    /// Whether an error means that either side did not accept the other's TLS.
    [[nodiscard]] bool isTlsFailure(int error) const;

    /// Client only, S0 before S1; false when the peer allows no further stream.
    bool open(StreamIndex index);
    [[nodiscard]] bool isOpen(StreamIndex index) const { return streams_[index].open; }
    void write(StreamIndex index, ByteView bytes);
    /// Ends our direction of every stream after what has been written.
    void finishStreams();
    [[nodiscard]] std::size_t unacknowledged(StreamIndex index) const;
    /// Moves the received bytes into `out`, which lets the peer send more.
    void read(StreamIndex index, zv_buf& out);
    [[nodiscard]] bool wasEndedByPeer(StreamIndex index) const { return streams_[index].endedByPeer; }

    void writeDatagram(ByteView message);
    [[nodiscard]] std::size_t unsentDatagrams() const { return datagramsOut_.size(); }
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> takeDatagrams();

private:
    struct Stream {
        bool open = false;
        bool endedByPeer = false;
        bool finishWanted = false;
        bool finished = false;
        bool blocked = false; ///< By flow control, for the rest of this transmit.
        /// ngtcp2 retransmits from our memory, so written bytes stay in place until acknowledged.
        std::deque<std::vector<std::uint8_t>> chunks;
        std::uint64_t chunksStart = 0, acknowledged = 0, sent = 0, written = 0; ///< Stream offsets.
        zv_buf received;

        [[nodiscard]] bool wantsToSend() const;
        [[nodiscard]] ngtcp2_vec nextUnsent();
        void acknowledge(std::uint64_t bytes);
    };

    QuicSession(std::unique_ptr<TlsSession> tls, Addresses addresses);
    static ngtcp2_callbacks callbacks();
    static Stream& streamOf(void* self, std::int64_t id);
    ngtcp2_path path();
    bool bindTls();
    ngtcp2_ssize writePacket(ByteSpan packet, Ticks now);
    ngtcp2_ssize writeStreamPacket(StreamIndex index, ByteSpan packet, Ticks now);
    ngtcp2_ssize writeDatagramPacket(ByteSpan packet, Ticks now);

    std::unique_ptr<TlsSession> tls_;
    Addresses addresses_;
    ngtcp2_conn* connection_ = nullptr;
    ngtcp2_crypto_conn_ref reference_{};
    std::array<Stream, 2> streams_;
    std::deque<std::vector<std::uint8_t>> datagramsOut_;
    std::vector<std::vector<std::uint8_t>> datagramsIn_;
};

} // namespace zv
