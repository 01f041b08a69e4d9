#include "engine/link/trust_anchors.h"

#include <sodium/utils.h>

#include <fstream>
#include <optional>
#include <vector>

namespace zv {
namespace {

constexpr std::size_t kMaxFileBytes = 65536;
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kCertificateLabel = "CERTIFICATE-----";

bool addAnchor(gnutls_certificate_credentials_t credentials, std::string_view base64) {
    std::vector<unsigned char> der(base64.size() + 1);
    std::size_t length = 0;
    if (sodium_base642bin(der.data(), der.size(), base64.data(), base64.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    const gnutls_datum_t certificate{der.data(), static_cast<unsigned>(length)};
    return length > 0 && gnutls_certificate_set_x509_trust_mem(credentials, &certificate, GNUTLS_X509_FMT_DER) >= 0;
}

/// Reading the system's store takes tens of milliseconds, which a probe would count as set-up time. Never destroyed:
/// the first link made after the application registered its handler for an exit from inside the event loop would
/// have it destroyed before that handler stops the network thread, which may be connecting again meanwhile.
TlsCredentials systemTrust() {
    static const auto* const credentials = new TlsCredentials([] {
        TlsCredentials loaded = newTlsCredentials();
        gnutls_certificate_set_x509_system_trust(loaded.get());
        return loaded;
    }());
    return *credentials;
}

} // namespace

TlsCredentials newTlsCredentials() {
    gnutls_certificate_credentials_t credentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&credentials) < 0) throw std::bad_alloc();
    return {credentials, gnutls_certificate_free_credentials};
}

TlsCredentials zv_pem_certs(std::string_view pem) {
    TlsCredentials credentials = newTlsCredentials();
    bool anyAnchor = false;
    for (std::size_t begin = pem.find(kBegin); begin != pem.npos; begin = pem.find(kBegin)) {
        const std::string_view block = pem.substr(begin + kBegin.size());
        const std::size_t bodyStart = block.find('\n');
        const std::size_t bodyEnd = block.find(kEnd, bodyStart);
        if (bodyEnd == block.npos) return nullptr;

        pem = block.substr(bodyEnd + kEnd.size());
        if (!block.starts_with(kCertificateLabel) || !pem.starts_with(kCertificateLabel)) continue;
        if (!addAnchor(credentials.get(), block.substr(bodyStart, bodyEnd - bodyStart))) return nullptr;
        anyAnchor = true;
    }
    return anyAnchor ? credentials : nullptr;
}

TlsCredentials zv_nwc_tls_anchors(const std::string& path) {
    std::string pem(kMaxFileBytes, '\0');
    std::ifstream file(path, std::ios::binary);
    pem.resize(static_cast<std::size_t>(file.read(pem.data(), kMaxFileBytes).gcount()));
    return pem.size() < kMaxFileBytes ? zv_pem_certs(pem) : nullptr;
}

TlsCredentials trustFor(const std::string& caPath) {
    return caPath.empty() ? systemTrust() : zv_nwc_tls_anchors(caPath);
}

} // namespace zv
