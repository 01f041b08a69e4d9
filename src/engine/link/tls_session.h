#pragma once

#include "engine/link/trust_anchors.h"
#include "engine/util/buffer.h"

#include <gnutls/gnutls.h>

#include <array>
#include <memory>
#include <string>

namespace zv {

/// One GnuTLS session. It does no input or output: over TCP its owner moves the bytes of `inbox` and
/// `outbox`, and QUIC drives the bare handle.
class TlsSession {
public:
    enum class Flavour {
        tls13,
        tls12,
        anyVersion, ///< 1.2 or 1.3, for a server.
        quic,
    };

    /// Accepts only a server certificate for `host` that leads to one of the anchors.
    [[nodiscard]] static std::unique_ptr<TlsSession> client(Flavour flavour, TlsCredentials anchors, std::string host);
    [[nodiscard]] static std::unique_ptr<TlsSession> server(Flavour flavour, TlsCredentials identity);

    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    /// 1 done, 0 waiting for the peer, or a negative GnuTLS error.
    int handshake();

    /// False when the session has failed.
    bool encrypt(ByteView plain);

    /// Appends all that `inbox` yields; false once the peer has closed or the session has failed.
    bool decrypt(zv_buf& plain);

    /// Tells the peer that nothing more will come.
    void closeOutput();

    [[nodiscard]] bool refusedCertificate() const;

    /// The negotiated version and cipher suite.
    [[nodiscard]] std::string description() const;

    [[nodiscard]] gnutls_session_t handle() const { return session_; }

    zv_buf inbox;  ///< Records from the peer.
    zv_buf outbox; ///< Records for the peer.

private:
    explicit TlsSession(TlsCredentials credentials) : credentials_(std::move(credentials)) {}
    bool start(unsigned side, Flavour flavour);
    void useBuffers();

    TlsCredentials credentials_;
    gnutls_session_t session_ = nullptr;
    // GnuTLS keeps pointers to these two.
    std::string host_;
    std::array<gnutls_typed_vdata_st, 2> expectations_{};
};

} // namespace zv
