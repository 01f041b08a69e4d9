#include "engine/link/quic_session.h"

#include "engine/link/datagram_messages.h"
#include "engine/link/sockets.h"
#include "os/crypto.h"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <utility>

namespace zv {
namespace {

static_assert(zv_ticks_per_sec() == NGTCP2_SECONDS, "ticks serve as ngtcp2's time stamps");

constexpr ngtcp2_duration kIdleTimeout = 10 * NGTCP2_SECONDS;
/// A performer may wait on the relay for minutes without a byte to send.
constexpr ngtcp2_duration kKeepAlive = 2 * NGTCP2_SECONDS;
constexpr std::uint64_t kStreamWindowBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kMaxDatagramFrameBytes = 65535;
constexpr int kMaxPacketsPerTransmit = 64;
/// Streams that a client opens in both directions have the ids 0, 4, 8 and so on.
constexpr std::int64_t kStreamIdStep = 4;
constexpr std::int64_t kNoStream = -1;
/// The writer did nothing, but the next one may.
constexpr ngtcp2_ssize kTryNext = NGTCP2_ERR_WRITE_MORE;

std::int64_t idOf(QuicSession::StreamIndex index) {
    return static_cast<std::int64_t>(index) * kStreamIdStep;
}

ngtcp2_cid randomConnectionId(std::size_t length = QuicSession::kConnectionIdBytes) {
    ngtcp2_cid id{.datalen = length};
    os::randomBytes({id.data, length});
    return id;
}

ngtcp2_settings settings(Ticks now) {
    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = now;
    // Audio needs its full rate on a radio link that loses packets without being congested.
    settings.cc_algo = NGTCP2_CC_ALGO_BBR;
    settings.max_tx_udp_payload_size = QuicSession::kMaxPacketBytes;
    settings.no_tx_udp_payload_size_shaping = 1;
    settings.no_pmtud = 1;
    settings.handshake_timeout = UINT64_MAX; // The connect has a time limit of its own.
    return settings;
}

ngtcp2_transport_params transportParameters() {
    ngtcp2_transport_params parameters;
    ngtcp2_transport_params_default(&parameters);
    parameters.initial_max_stream_data_bidi_local = kStreamWindowBytes;
    parameters.initial_max_stream_data_bidi_remote = kStreamWindowBytes;
    parameters.initial_max_data = 2 * kStreamWindowBytes;
    parameters.max_idle_timeout = kIdleTimeout;
    parameters.max_datagram_frame_size = kMaxDatagramFrameBytes;
    return parameters;
}

bool isClosedForWriting(ngtcp2_ssize result) {
    return result == NGTCP2_ERR_STREAM_SHUT_WR || result == NGTCP2_ERR_STREAM_NOT_FOUND;
}

} // namespace

bool QuicSession::Stream::wantsToSend() const {
    return open && !blocked && !finished && (sent < written || finishWanted);
}

ngtcp2_vec QuicSession::Stream::nextUnsent() {
    std::uint64_t skip = sent - chunksStart;
    for (std::vector<std::uint8_t>& chunk : chunks) {
        if (skip < chunk.size()) return {chunk.data() + skip, chunk.size() - skip};
        skip -= chunk.size();
    }
    return {};
}

void QuicSession::Stream::acknowledge(std::uint64_t bytes) {
    acknowledged += bytes;
    while (!chunks.empty() && chunksStart + chunks.front().size() <= acknowledged) {
        chunksStart += chunks.front().size();
        chunks.pop_front();
    }
}

QuicSession::QuicSession(std::unique_ptr<TlsSession> tls, Addresses addresses)
    : tls_(std::move(tls)), addresses_(addresses) {}

QuicSession::~QuicSession() {
    ngtcp2_conn_del(connection_);
}

/// The transport parameters admit no streams but our two.
QuicSession::Stream& QuicSession::streamOf(void* self, std::int64_t id) {
    return static_cast<QuicSession*>(self)->streams_.at(static_cast<std::size_t>(id / kStreamIdStep));
}

ngtcp2_callbacks QuicSession::callbacks() {
    ngtcp2_callbacks table{};
    table.client_initial = ngtcp2_crypto_client_initial_cb;
    table.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    table.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    table.encrypt = ngtcp2_crypto_encrypt_cb;
    table.decrypt = ngtcp2_crypto_decrypt_cb;
    table.hp_mask = ngtcp2_crypto_hp_mask_cb;
    table.recv_retry = ngtcp2_crypto_recv_retry_cb;
    table.update_key = ngtcp2_crypto_update_key_cb;
    table.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    table.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    table.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    table.version_negotiation = ngtcp2_crypto_version_negotiation_cb;

    table.rand = [](std::uint8_t* out, std::size_t length, const ngtcp2_rand_ctx*) { os::randomBytes({out, length}); };
    table.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* id, std::uint8_t* token, std::size_t length, void*) {
        *id = randomConnectionId(length);
        os::randomBytes({token, NGTCP2_STATELESS_RESET_TOKENLEN});
        return 0;
    };
    table.recv_stream_data = [](ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t,
                                const std::uint8_t* data, std::size_t length, void* self, void*) {
        Stream& stream = streamOf(self, id);
        stream.open = true;
        zv_buf_put(stream.received, {data, length});
        if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) stream.endedByPeer = true;
        return 0;
    };
    table.stream_reset = [](ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t, void* self, void*) {
        streamOf(self, id).endedByPeer = true;
        return 0;
    };
    table.acked_stream_data_offset = [](ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t length, void* self,
                                        void*) {
        streamOf(self, id).acknowledge(length);
        return 0;
    };
    table.recv_datagram = [](ngtcp2_conn*, std::uint32_t, const std::uint8_t* data, std::size_t length, void* self) {
        static_cast<QuicSession*>(self)->datagramsIn_.emplace_back(data, data + length);
        return 0;
    };
    return table;
}

ngtcp2_path QuicSession::path() {
    return {.local = {asGeneric(addresses_.local), sizeof addresses_.local},
            .remote = {asGeneric(addresses_.remote), sizeof addresses_.remote}};
}

bool QuicSession::bindTls() {
    reference_.user_data = connection_;
    reference_.get_conn = [](ngtcp2_crypto_conn_ref* reference) {
        return static_cast<ngtcp2_conn*>(reference->user_data);
    };
    gnutls_session_set_ptr(tls_->handle(), &reference_);
    ngtcp2_conn_set_tls_native_handle(connection_, tls_->handle());
    const gnutls_datum_t protocol{const_cast<std::uint8_t*>(asBytes(kRelayAlpn).data()), kRelayAlpn.size()};
    return gnutls_alpn_set_protocols(tls_->handle(), &protocol, 1, GNUTLS_ALPN_MANDATORY) == 0;
}

std::unique_ptr<QuicSession> QuicSession::client(std::unique_ptr<TlsSession> tls, Addresses addresses, Ticks now) {
    if (!tls || ngtcp2_crypto_gnutls_configure_client_session(tls->handle()) != 0) return nullptr;
    std::unique_ptr<QuicSession> session(new QuicSession(std::move(tls), addresses));
    const ngtcp2_cid peerId = randomConnectionId();
    const ngtcp2_cid ownId = randomConnectionId();
    const ngtcp2_path path = session->path();
    const ngtcp2_callbacks table = callbacks();
    const ngtcp2_settings own = settings(now);
    const ngtcp2_transport_params parameters = transportParameters();
    if (ngtcp2_conn_client_new(&session->connection_, &peerId, &ownId, &path, NGTCP2_PROTO_VER_V1, &table, &own,
                               &parameters, nullptr, session.get()) != 0) {
        session->connection_ = nullptr;
        return nullptr;
    }
    ngtcp2_conn_set_keep_alive_timeout(session->connection_, kKeepAlive);
    return session->bindTls() ? std::move(session) : nullptr;
}

std::unique_ptr<QuicSession> QuicSession::server(std::unique_ptr<TlsSession> tls, Addresses addresses,
                                                 ByteView firstPacket, Offer offer, Ticks now) {
    ngtcp2_pkt_hd header;
    if (ngtcp2_accept(&header, firstPacket.data(), firstPacket.size()) != 0) return nullptr;
    if (!tls || ngtcp2_crypto_gnutls_configure_server_session(tls->handle()) != 0) return nullptr;
    std::unique_ptr<QuicSession> session(new QuicSession(std::move(tls), addresses));
    const ngtcp2_cid ownId = randomConnectionId();
    const ngtcp2_path path = session->path();
    const ngtcp2_callbacks table = callbacks();
    const ngtcp2_settings own = settings(now);
    ngtcp2_transport_params parameters = transportParameters();
    parameters.original_dcid = header.dcid;
    parameters.initial_max_streams_bidi = std::min(offer.streams, session->streams_.size());
    if (!offer.datagrams) parameters.max_datagram_frame_size = 0;
    if (ngtcp2_conn_server_new(&session->connection_, &header.scid, &ownId, &path, header.version, &table, &own,
                               &parameters, nullptr, session.get()) != 0) {
        session->connection_ = nullptr;
        return nullptr;
    }
    return session->bindTls() ? std::move(session) : nullptr;
}

int QuicSession::receive(ByteView packet, Ticks now) {
    if (packet.empty()) return 0;
    const ngtcp2_path from = path();
    const ngtcp2_pkt_info info{};
    return ngtcp2_conn_read_pkt(connection_, &from, &info, packet.data(), packet.size(), now);
}

int QuicSession::transmit(Ticks now, const PacketSink& send) {
    if (ngtcp2_conn_get_expiry(connection_) <= now) {
        if (const int error = ngtcp2_conn_handle_expiry(connection_, now)) return error;
    }
    for (Stream& stream : streams_) stream.blocked = false;

    std::array<std::uint8_t, kMaxPacketBytes> packet;
    for (int count = 0; count < kMaxPacketsPerTransmit; ++count) {
        const ngtcp2_ssize length = writePacket(packet, now);
        if (length < 0) return static_cast<int>(length);
        if (length == 0) break;
        send(ByteView(packet).first(static_cast<std::size_t>(length)));
    }
    ngtcp2_conn_update_pkt_tx_time(connection_, now);
    return 0;
}

ngtcp2_ssize QuicSession::writePacket(ByteSpan packet, Ticks now) {
    ngtcp2_ssize result = writeStreamPacket(kS0, packet, now);
    if (result == kTryNext) result = writeDatagramPacket(packet, now);
    if (result == kTryNext) result = writeStreamPacket(kS1, packet, now);
    if (result != kTryNext) return result;
    return ngtcp2_conn_writev_stream(connection_, nullptr, nullptr, packet.data(), packet.size(), nullptr,
                                     NGTCP2_WRITE_STREAM_FLAG_NONE, kNoStream, nullptr, 0, now);
}

ngtcp2_ssize QuicSession::writeStreamPacket(StreamIndex index, ByteSpan packet, Ticks now) {
    Stream& stream = streams_[index];
    if (!stream.wantsToSend()) return kTryNext;
    const ngtcp2_vec bytes = stream.nextUnsent();
    const bool last = stream.finishWanted && bytes.len == 0;
    ngtcp2_ssize taken = -1;
    const ngtcp2_ssize result = ngtcp2_conn_writev_stream(
        connection_, nullptr, nullptr, packet.data(), packet.size(), &taken,
        last ? NGTCP2_WRITE_STREAM_FLAG_FIN : NGTCP2_WRITE_STREAM_FLAG_NONE, idOf(index), &bytes, last ? 0 : 1, now);

    if (taken > 0) stream.sent += static_cast<std::uint64_t>(taken);
    stream.finished = (last && taken == 0) || isClosedForWriting(result);
    stream.blocked = result == NGTCP2_ERR_STREAM_DATA_BLOCKED;
    return stream.blocked || isClosedForWriting(result) ? kTryNext : result;
}

ngtcp2_ssize QuicSession::writeDatagramPacket(ByteSpan packet, Ticks now) {
    if (datagramsOut_.empty() || !streams_[kS0].open) return kTryNext;

    // ngtcp2 arms no probe timer for packets that hold only datagrams, so losing a window of them
    // would stop the connection for good. An empty stream frame in each packet arms it.
    const ngtcp2_ssize opened =
        ngtcp2_conn_writev_stream(connection_, nullptr, nullptr, packet.data(), packet.size(), nullptr,
                                  NGTCP2_WRITE_STREAM_FLAG_MORE, idOf(kS0), nullptr, 0, now);
    if (isClosedForWriting(opened) || opened == NGTCP2_ERR_STREAM_DATA_BLOCKED) return kTryNext;
    if (opened != NGTCP2_ERR_WRITE_MORE) return opened;

    const ngtcp2_vec bytes{datagramsOut_.front().data(), datagramsOut_.front().size()};
    int accepted = 0;
    const ngtcp2_ssize result =
        ngtcp2_conn_writev_datagram(connection_, nullptr, nullptr, packet.data(), packet.size(), &accepted,
                                    NGTCP2_WRITE_DATAGRAM_FLAG_NONE, 0, &bytes, 1, now);
    if (accepted != 0) datagramsOut_.pop_front();
    return result;
}

void QuicSession::close(int error, Ticks now, const PacketSink& send) {
    if (error == NGTCP2_ERR_DRAINING || error == NGTCP2_ERR_IDLE_CLOSE || error == NGTCP2_ERR_DROP_CONN) return;
    ngtcp2_connection_close_error reason;
    ngtcp2_connection_close_error_default(&reason);
    if (error == NGTCP2_ERR_CRYPTO) {
        ngtcp2_connection_close_error_set_transport_error_tls_alert(&reason, ngtcp2_conn_get_tls_alert(connection_),
                                                                    nullptr, 0);
    } else if (error != 0) {
        ngtcp2_connection_close_error_set_transport_error_liberr(&reason, error, nullptr, 0);
    }
    std::array<std::uint8_t, kMaxPacketBytes> packet;
    const ngtcp2_ssize length =
        ngtcp2_conn_write_connection_close(connection_, nullptr, nullptr, packet.data(), packet.size(), &reason, now);
    if (length > 0) send(ByteView(packet).first(static_cast<std::size_t>(length)));
}

bool QuicSession::isEstablished() const {
    return ngtcp2_conn_get_handshake_completed(connection_) != 0;
}

bool QuicSession::peerTakesDatagrams() const {
    const ngtcp2_transport_params* peer = ngtcp2_conn_get_remote_transport_params(connection_);
    return peer && peer->max_datagram_frame_size > kMaxQueueMessageBytes;
}

bool QuicSession::isTlsFailure(int error) const {
    constexpr std::uint64_t kAlertBits = 0xff;
    if (error != NGTCP2_ERR_DRAINING) return error == NGTCP2_ERR_CRYPTO;
    ngtcp2_connection_close_error reason;
    ngtcp2_conn_get_connection_close_error(connection_, &reason);
    return reason.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_TRANSPORT &&
           (reason.error_code & ~kAlertBits) == NGTCP2_CRYPTO_ERROR;
}

bool QuicSession::open(StreamIndex index) {
    std::int64_t id = kNoStream;
    streams_[index].open = ngtcp2_conn_open_bidi_stream(connection_, &id, nullptr) == 0 && id == idOf(index);
    return streams_[index].open;
}

void QuicSession::write(StreamIndex index, ByteView bytes) {
    if (bytes.empty()) return;
    streams_[index].chunks.emplace_back(bytes.begin(), bytes.end());
    streams_[index].written += bytes.size();
}

void QuicSession::finishStreams() {
    for (Stream& stream : streams_) stream.finishWanted = true;
    datagramsOut_.clear();
}

std::size_t QuicSession::unacknowledged(StreamIndex index) const {
    return streams_[index].written - streams_[index].acknowledged;
}

void QuicSession::read(StreamIndex index, zv_buf& out) {
    zv_buf& received = streams_[index].received;
    if (received.empty()) return;
    ngtcp2_conn_extend_max_stream_offset(connection_, idOf(index), received.size());
    ngtcp2_conn_extend_max_offset(connection_, received.size());
    zv_buf_put(out, received.unread());
    zv_buf_clear(received);
}

void QuicSession::writeDatagram(ByteView message) {
    // ngtcp2 would take a message that can never fit for mere congestion, and it would block the rest.
    if (message.size() <= kMaxQueueMessageBytes) datagramsOut_.emplace_back(message.begin(), message.end());
}

std::vector<std::vector<std::uint8_t>> QuicSession::takeDatagrams() {
    return std::exchange(datagramsIn_, {});
}

} // namespace zv
