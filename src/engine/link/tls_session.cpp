#include "engine/link/tls_session.h"

#include "engine/link/target.h"
#include "engine/util/format.h"

#include <gnutls/x509.h>

#include <algorithm>
#include <cerrno>

namespace zv {
namespace {

constexpr std::size_t kMaxRecordBytes = 16384;

const char* priorities(TlsSession::Flavour flavour) {
    switch (flavour) {
    case TlsSession::Flavour::tls13: return "NORMAL:-VERS-ALL:+VERS-TLS1.3";
    case TlsSession::Flavour::tls12: return "NORMAL:-VERS-ALL:+VERS-TLS1.2";
    case TlsSession::Flavour::anyVersion: return "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
    case TlsSession::Flavour::quic: break;
    }
    return "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:%DISABLE_TLS13_COMPAT_MODE";
}

gnutls_typed_vdata_st expectation(gnutls_vdata_types_t type, const char* text) {
    return {type, reinterpret_cast<unsigned char*>(const_cast<char*>(text)), 0};
}

/// The registered number of the negotiated suite, which GnuTLS gives only through its table.
unsigned suiteNumber(gnutls_session_t session) {
    const bool isTls13 = gnutls_protocol_get_version(session) == GNUTLS_TLS1_3;
    std::array<unsigned char, 2> id{};
    gnutls_kx_algorithm_t exchange{};
    gnutls_cipher_algorithm_t cipher{};
    gnutls_mac_algorithm_t mac{};
    gnutls_protocol_t since{};
    for (std::size_t i = 0; gnutls_cipher_suite_info(i, id.data(), &exchange, &cipher, &mac, &since); ++i) {
        const bool sameExchange = isTls13 ? since == GNUTLS_TLS1_3 : exchange == gnutls_kx_get(session);
        if (sameExchange && cipher == gnutls_cipher_get(session) && mac == gnutls_mac_get(session)) {
            return ByteReader(id).readBigEndian<std::uint16_t>();
        }
    }
    return 0;
}

const char* suiteName(unsigned number) {
    switch (number) {
    case 0x1301: return "AES_128_GCM_SHA256";
    case 0x1302: return "AES_256_GCM_SHA384";
    case 0x1303: return "CHACHA20_POLY1305_SHA256";
    default: return "?";
    }
}

const char* versionName(gnutls_protocol_t version) {
    if (version == GNUTLS_TLS1_3) return "TLS 1.3";
    return version == GNUTLS_TLS1_2 ? "TLS 1.2" : "TLS ?";
}

} // namespace

std::unique_ptr<TlsSession> TlsSession::client(Flavour flavour, TlsCredentials anchors, std::string host) {
    std::unique_ptr<TlsSession> tls(new TlsSession(std::move(anchors)));
    if (!tls->start(GNUTLS_CLIENT, flavour)) return nullptr;

    tls->host_ = std::move(host);
    tls->expectations_ = {expectation(GNUTLS_DT_DNS_HOSTNAME, tls->host_.c_str()),
                          expectation(GNUTLS_DT_KEY_PURPOSE_OID, GNUTLS_KP_TLS_WWW_SERVER)};
    gnutls_session_set_verify_cert2(tls->session_, tls->expectations_.data(), tls->expectations_.size(), 0);
    // An address is not a server name (RFC 6066).
    if (!parseDotted(tls->host_)) {
        gnutls_server_name_set(tls->session_, GNUTLS_NAME_DNS, tls->host_.data(), tls->host_.size());
    }
    return tls;
}

std::unique_ptr<TlsSession> TlsSession::server(Flavour flavour, TlsCredentials identity) {
    std::unique_ptr<TlsSession> tls(new TlsSession(std::move(identity)));
    return tls->start(GNUTLS_SERVER, flavour) ? std::move(tls) : nullptr;
}

TlsSession::~TlsSession() {
    if (session_) gnutls_deinit(session_);
}

bool TlsSession::start(unsigned side, Flavour flavour) {
    const bool forQuic = flavour == Flavour::quic;
    const unsigned flags = side | GNUTLS_NONBLOCK | GNUTLS_NO_TICKETS | (forQuic ? GNUTLS_NO_END_OF_EARLY_DATA : 0);
    if (gnutls_init(&session_, flags) < 0) return false;
    gnutls_handshake_set_timeout(session_, 0); // The connect has a time limit of its own.
    if (!forQuic) useBuffers();
    return gnutls_priority_set_direct(session_, priorities(flavour), nullptr) == 0 &&
           gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_.get()) == 0;
}

void TlsSession::useBuffers() {
    gnutls_transport_set_ptr(session_, this);
    gnutls_transport_set_push_function(session_, [](void* self, const void* data, std::size_t size) {
        zv_buf_put(static_cast<TlsSession*>(self)->outbox, {static_cast<const std::uint8_t*>(data), size});
        return static_cast<ssize_t>(size);
    });
    gnutls_transport_set_pull_function(session_, [](void* self, void* data, std::size_t size) -> ssize_t {
        TlsSession& tls = *static_cast<TlsSession*>(self);
        if (tls.inbox.empty()) {
            gnutls_transport_set_errno(tls.session_, EAGAIN);
            return -1;
        }
        size = std::min(size, tls.inbox.size());
        std::memcpy(data, tls.inbox.unread().data(), size);
        zv_buf_consume(tls.inbox, size);
        return static_cast<ssize_t>(size);
    });
}

int TlsSession::handshake() {
    for (;;) {
        const int result = gnutls_handshake(session_);
        if (result == 0) return 1;
        if (gnutls_error_is_fatal(result) != 0) {
            gnutls_alert_send_appropriate(session_, result);
            return result;
        }
        if (inbox.empty()) return 0;
    }
}

bool TlsSession::encrypt(ByteView plain) {
    while (!plain.empty()) {
        const ssize_t taken = gnutls_record_send(session_, plain.data(), plain.size());
        if (taken <= 0) return false;
        plain = plain.subspan(static_cast<std::size_t>(taken));
    }
    return true;
}

bool TlsSession::decrypt(zv_buf& plain) {
    for (;;) {
        const ssize_t count =
            gnutls_record_recv(session_, zv_buf_reserve(plain, kMaxRecordBytes).data(), kMaxRecordBytes);
        if (count > 0) {
            zv_buf_commit(plain, static_cast<std::size_t>(count));
        } else if (count == 0 || gnutls_error_is_fatal(static_cast<int>(count)) != 0) {
            return false;
        } else if (inbox.empty()) {
            return true;
        }
    }
}

void TlsSession::closeOutput() {
    gnutls_bye(session_, GNUTLS_SHUT_WR);
}

bool TlsSession::refusedCertificate() const {
    constexpr unsigned kNotChecked = ~0U;
    const unsigned status = gnutls_session_get_verify_cert_status(session_);
    return status != 0 && status != kNotChecked;
}

std::string TlsSession::description() const {
    const unsigned suite = suiteNumber(session_);
    return formatted("%s, %s (0x%04x)", versionName(gnutls_protocol_get_version(session_)), suiteName(suite), suite);
}

} // namespace zv
