#include "services/camera/pairing/cam_crypto.h"

#include "runtime/encoding.h"
#include "services/camera/pairing/cam_labels.h"

#include <QtEndian>
#include <bit>

namespace zv {
namespace {

constexpr qsizetype kTagBytes = os::kTagBytes;

os::MutableByteView writable(QByteArray& bytes) {
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

} // namespace

QByteArray randomBytes(qsizetype count) {
    QByteArray bytes(count, 0);
    os::randomBytes(writable(bytes));
    return bytes;
}

QByteArray CamIdentity::publicKey() const {
    return toByteArray(os::ed25519PublicKey(key_));
}

QByteArray CamIdentity::fingerprint(const QByteArray& publicKey) {
    return CamKeySchedule::digest(publicKey).left(kFingerprintBytes);
}

QByteArray CamIdentity::sign(const QByteArray& message) const {
    return toByteArray(os::ed25519Sign(key_, byteSpan(message)));
}

os::Nonce CamSeal::nonce(std::uint64_t counter) {
    os::Nonce nonce{};
    qToBigEndian(counter, std::span(nonce).last<sizeof counter>().data());
    return nonce;
}

QByteArray CamSeal::seal(const QByteArray& plaintext) {
    QByteArray sealed(plaintext.size() + kTagBytes, 0);
    os::aeadSeal(key_, nonce(counter_++), {}, byteSpan(plaintext), writable(sealed));
    return sealed;
}

QByteArray CamSeal::open(const QByteArray& sealed) {
    if (sealed.size() < kTagBytes) throw CamError::protocolError("sealed frame too short");
    QByteArray plaintext(sealed.size() - kTagBytes, 0);
    if (!os::aeadOpen(key_, nonce(counter_), {}, byteSpan(sealed), writable(plaintext))) {
        throw CamError::protocolError("sealed frame does not open");
    }
    ++counter_;
    return plaintext;
}

namespace CamKeySchedule {

QByteArray digest(const QByteArray& bytes) {
    return toByteArray(os::sha256(byteSpan(bytes)));
}

QByteArray labelled(std::string_view label, const QByteArray& bytes) {
    return toByteArray(os::asBytes(label)) + bytes;
}

QByteArray th1(const QByteArray& hello, const QByteArray& eS, const QByteArray& macPub) {
    return digest(labelled(CamLabels::transcriptTag, hello + eS + macPub));
}

QByteArray th2(const QByteArray& th1, const QByteArray& sigS, const QByteArray& proofS) {
    return digest(th1 + sigS + proofS);
}

os::Key shared(const os::Key& privateKey, const QByteArray& publicKey) {
    const auto secret = publicKey.size() == os::kKeyBytes
                            ? os::x25519SharedSecret(privateKey, byteSpan(publicKey).first<os::kKeyBytes>())
                            : std::nullopt;
    if (!secret) throw CamError::protocolError("ephemeral key");
    return *secret;
}

CamKeys derive(const os::Key& shared, const QByteArray& salt, const QByteArray& th1) {
    std::array<std::uint8_t, sizeof(CamKeys)> material{};
    os::hkdfSha256(byteSpan(salt), shared, byteSpan(labelled(CamLabels::pairingKey, th1)), material);
    const auto keys = std::bit_cast<CamKeys>(material);
    os::wipe(material);
    return keys;
}

QByteArray hmac(const os::Key& key, std::string_view label, const QByteArray& data) {
    return toByteArray(os::hmacSha256(key, byteSpan(labelled(label, data))));
}

QByteArray signedS(const QByteArray& transcript) {
    return labelled(CamLabels::hostSigning, transcript);
}

QByteArray signedC(const QByteArray& transcript) {
    return labelled(CamLabels::cameraSigning, transcript);
}

QByteArray signedErr(CamRefusal reason, const QByteArray& hello) {
    return labelled(CamLabels::refusalSigning, static_cast<char>(reason) + digest(hello));
}

bool verify(const QByteArray& publicKey, const QByteArray& sig, const QByteArray& msg) {
    return os::ed25519Verify(byteSpan(publicKey), byteSpan(msg), byteSpan(sig));
}

bool equal(const QByteArray& left, const QByteArray& right) {
    return os::constantTimeEqual(byteSpan(left), byteSpan(right));
}

} // namespace CamKeySchedule

} // namespace zv
