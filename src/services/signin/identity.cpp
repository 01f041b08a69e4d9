#include "services/signin/identity.h"

#include "os/crypto.h"
#include "runtime/encoding.h"
#include "runtime/raw_values.h"

#include <cstring>

namespace zv {

QString rawValue(ZVIdentityKind kind) {
    return kind == ZVIdentityKind::google ? "google" : "apple";
}

std::optional<ZVIdentityKind> identityKindFromRawValue(const QString& text) {
    return caseNamed(text, kAllIdentityKinds);
}

namespace ZVIdentityRandom {

QByteArray bytes(int count) {
    QByteArray drawn(std::max(count, 0), '\0');
    for (char& byte : drawn) byte = static_cast<char>(os::randomU64() & 0xFFU);
    return drawn;
}

QString state() {
    constexpr int kStateBytes = 16;
    return base64url(bytes(kStateBytes));
}

QString nonce() {
    constexpr int kNonceBytes = 32;
    return base64url(bytes(kNonceBytes));
}

QString base64url(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sha256hex(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const os::Digest digest =
        os::sha256({reinterpret_cast<const std::uint8_t*>(utf8.data()), std::size_t(utf8.size())});
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()).toHex());
}

} // namespace ZVIdentityRandom

QString ZVPKCE::challenge(const QString& verifier) {
    const QByteArray utf8 = verifier.toUtf8();
    const os::Digest digest =
        os::sha256({reinterpret_cast<const std::uint8_t*>(utf8.data()), std::size_t(utf8.size())});
    return ZVIdentityRandom::base64url(QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

namespace ZVIdentityState {

bool matches(const QString& expected, const std::optional<QString>& received) {
    if (!received || expected.isEmpty()) return false;
    const QByteArray mine = expected.toUtf8();
    const QByteArray theirs = received->toUtf8();
    if (mine.size() != theirs.size()) return false;
    unsigned difference = 0;
    for (qsizetype at = 0; at < mine.size(); ++at) difference |= static_cast<unsigned char>(mine[at] ^ theirs[at]);
    return difference == 0;
}

} // namespace ZVIdentityState

Task<ZVIdentityCredential> ZVFakeIdentityProvider::signIn(QString nonceHash) {
    nonceHashes_.push_back(nonceHash);
    if (!hold) co_return co_await result(nonceHash);

    // Only one call is held; one that it replaces ends as a stopped sign-in would.
    if (waiter_) waiter_->reject(ZVIdentityError(ZVIdentityError::Kind::canceled));
    const Promise<ZVIdentityCredential> held;
    waiter_ = held;
    co_return co_await held;
}

void ZVFakeIdentityProvider::finish(const ZVIdentityCredential& credential) {
    if (const auto held = std::exchange(waiter_, std::nullopt)) held->resolve(credential);
}

void ZVFakeIdentityProvider::cancel() {
    ++cancels_;
    if (const auto held = std::exchange(waiter_, std::nullopt))
        held->reject(ZVIdentityError(ZVIdentityError::Kind::canceled));
}

} // namespace zv
