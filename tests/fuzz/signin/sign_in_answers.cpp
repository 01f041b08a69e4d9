// What comes back from a sign-in with Google: the callback link, which any page that the browser shows can open with
// a query of its own, and the token endpoint's answer with the token's claims.

#include "services/signin/google_sign_in.h"
#include "services/signin/identity.h"

#include <QUrlQuery>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace zv;

const QString kState = "a-state-that-only-this-attempt-knows";

void readCallback(const QString& text, const ZVGoogleConfig& config) {
    for (const QUrl& callback : {QUrl(text), QUrl(config.scheme + ":/oauth2redirect?" + text)}) {
        try {
            const QString code = ZVGoogleOAuth::code(callback, config, kState);
            // A code is taken only from a callback that carries the state this attempt sent.
            const QUrlQuery query(callback);
            if (code.isEmpty() || query.queryItemValue("state", QUrl::FullyDecoded) != kState) std::abort();
        } catch (const ZVIdentityError&) {}
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ZVGoogleConfig config =
        *ZVGoogleConfig::fromClientID("1234-abc" + QString(ZVGoogleConfig::clientSuffix));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    readCallback(text, config);
    if (const std::optional<QString> token = ZVGoogleOAuth::idToken(bytes))
        static_cast<void>(ZVGoogleOAuth::name(*token));
    static_cast<void>(ZVGoogleOAuth::name(text));
    return 0;
}
