#include "services/contacts/device_keys.h"

#include "os/crypto.h"
#include "services/contacts/call_labels.h"
#include "services/contacts/call_wire.h"

namespace zv {

namespace {

constexpr qsizetype kMaxAccountBytes = 128;
constexpr qsizetype kMaxDeviceBytes = 64;
constexpr qsizetype kItemBytes = 64;

os::ByteView view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

os::KeyView keyView(const QByteArray& bytes) {
    return os::KeyView(view(bytes).first<os::kKeyBytes>());
}

template <std::size_t N>
QByteArray bytesOf(const std::array<std::uint8_t, N>& array) {
    return QByteArray(reinterpret_cast<const char*>(array.data()), static_cast<qsizetype>(N));
}

} // namespace

QByteArray ZVDeviceKeyCard::signedBody(const QString& account, const QString& device, const QByteArray& sign,
                                       const QByteArray& agree) {
    ZVCallWire::Writer body;
    body.raw(CallLabels::card).lp(account.toUtf8()).lp(device.toUtf8()).raw(sign).raw(agree);
    return body.bytes();
}

QByteArray ZVDeviceKeyCard::encoded() const {
    ZVCallWire::Writer out;
    out.lp(account.toUtf8()).lp(device.toUtf8()).raw(sign).raw(agree).raw(proof);
    return out.bytes();
}

std::optional<ZVDeviceKeyCard> ZVDeviceKeyCard::decode(const QByteArray& bytes) {
    ZVCallWire::Reader in(bytes);
    auto account = in.lpText();
    auto device = in.lpText();
    auto sign = in.raw(ZVCallWire::kKeyBytes);
    auto agree = in.raw(ZVCallWire::kKeyBytes);
    auto proof = in.raw(ZVCallWire::kSignatureBytes);
    if (!account || !device || !sign || !agree || !proof || !in.atEnd()) return std::nullopt;
    return ZVDeviceKeyCard{*account, *device, *sign, *agree, *proof};
}

bool ZVDeviceKeyCard::valid() const {
    return ZVCallWire::utf8SizeWithin(account, 1, kMaxAccountBytes) &&
           ZVCallWire::utf8SizeWithin(device, 1, kMaxDeviceBytes) && sign.size() == ZVCallWire::kKeyBytes &&
           agree.size() == ZVCallWire::kKeyBytes && proof.size() == ZVCallWire::kSignatureBytes &&
           os::ed25519Verify(view(sign), view(signedBody(account, device, sign, agree)), view(proof));
}

QByteArray ZVDeviceKeyCard::id() const {
    return ZVCallWire::keyID(sign, agree);
}

QString ZVDeviceKeyCard::description() const {
    return "device-card(" + ZVCallWire::shortID(id()) + ")";
}

ZVDeviceKeys::ZVDeviceKeys(QByteArray signingSeed, QByteArray agreementSecret, QString device)
    : signingSeed_(std::move(signingSeed)),
      agreementSecret_(std::move(agreementSecret)),
      device_(std::move(device)),
      signPublic_(bytesOf(os::ed25519PublicKey(keyView(signingSeed_)))),
      agreePublic_(bytesOf(os::x25519PublicKey(keyView(agreementSecret_)))) {}

ZVDeviceKeys ZVDeviceKeys::loadOrCreate(ZVSecureStore& keyring, const QString& device) {
    using Kind = ZVCallKeyError::Kind;
    if (!ZVCallWire::utf8SizeWithin(device, 1, kMaxDeviceBytes)) throw ZVCallKeyError(Kind::noDeviceKey);

    std::optional<QByteArray> item;
    try {
        item = keyring.read(QString::fromLatin1(kItem));
    } catch (...) {
        // A locked keyring must not pass for a missing key, or this device's identity would be replaced.
        throw ZVCallKeyError(Kind::store);
    }
    if (item) {
        if (item->size() != kItemBytes) throw ZVCallKeyError(Kind::noDeviceKey);
        return ZVDeviceKeys(item->first(32), item->sliced(32), device);
    }

    const QByteArray seed = bytesOf(os::randomKey());
    const QByteArray secret = bytesOf(os::randomKey());
    try {
        keyring.write(QString::fromLatin1(kItem), seed + secret);
    } catch (...) {
        throw ZVCallKeyError(Kind::store);
    }
    return ZVDeviceKeys(seed, secret, device);
}

ZVDeviceKeyCard ZVDeviceKeys::card(const QString& account) const {
    ZVDeviceKeyCard card{account, device_, signPublic_, agreePublic_, {}};
    card.proof = sign(ZVDeviceKeyCard::signedBody(account, device_, signPublic_, agreePublic_));
    return card;
}

QByteArray ZVDeviceKeys::id() const {
    return ZVCallWire::keyID(signPublic_, agreePublic_);
}

QString ZVDeviceKeys::description() const {
    return "device-key(" + ZVCallWire::shortID(id()) + ")";
}

QByteArray ZVDeviceKeys::sign(const QByteArray& message) const {
    return bytesOf(os::ed25519Sign(keyView(signingSeed_), view(message)));
}

std::optional<QByteArray> ZVDeviceKeys::agree(const QByteArray& peerPublic) const {
    if (peerPublic.size() != ZVCallWire::kKeyBytes) return std::nullopt;
    const auto shared = os::x25519SharedSecret(keyView(agreementSecret_), keyView(peerPublic));
    if (!shared) return std::nullopt;
    return bytesOf(*shared);
}

} // namespace zv
