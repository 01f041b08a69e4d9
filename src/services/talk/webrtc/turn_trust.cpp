#include "services/talk/webrtc/turn_trust.h"

#include "runtime/net/service_profile.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <rtc_base/buffer.h>
#include <rtc_base/ssl_certificate.h>

namespace zv {
namespace {

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

class TurnCertificateVerifier final : public rtc::SSLCertificateVerifier {
public:
    /// WebRTC asks about each certificate of the chain that it could not verify itself.
    bool Verify(const rtc::SSLCertificate& certificate) override {
        rtc::Buffer der;
        certificate.ToDER(&der);
        const unsigned char* bytes = der.data();
        const Owned<X509> parsed(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
        const Owned<X509_STORE> authorities = loadAuthorities();
        const Owned<X509_STORE_CTX> check(X509_STORE_CTX_new(), X509_STORE_CTX_free);
        return parsed && authorities && check &&
               X509_STORE_CTX_init(check.get(), authorities.get(), parsed.get(), nullptr) == 1 &&
               X509_verify_cert(check.get()) == 1;
    }

private:
    static Owned<X509_STORE> loadAuthorities() {
        Owned<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
        if (!store) return store;
        X509_STORE_set_default_paths(store.get());
        const std::string extra = ServiceProfile::current()->caFile.toStdString();
        if (!extra.empty()) X509_STORE_load_file(store.get(), extra.c_str());
        // What a missing file leaves in the queue would be taken for a failure of the handshake.
        ERR_clear_error();
        return store;
    }
};

} // namespace

std::unique_ptr<rtc::SSLCertificateVerifier> makeTurnCertificateVerifier() {
    return std::make_unique<TurnCertificateVerifier>();
}

} // namespace zv
