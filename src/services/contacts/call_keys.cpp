#include "services/contacts/call_keys.h"

#include "os/crypto.h"
#include "runtime/json.h"
#include "services/account/account_config.h"
#include "services/contacts/call_labels.h"
#include "services/contacts/call_wire.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

using Kind = ZVCallKeyError::Kind;

constexpr qsizetype kMaxIDBytes = 128;
constexpr qsizetype kMaxHostBytes = 255;
constexpr qsizetype kNonceBytes = 16;
// NOLINTNEXTLINE(bugprone-misplaced-widening-cast): a few bytes, and both types have 64 bits.
constexpr qsizetype kBoxOverhead = static_cast<qsizetype>(os::kNonceBytes + os::kTagBytes);

os::ByteView view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

std::span<std::uint8_t> mutableView(QByteArray& bytes) {
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

os::KeyView keyView(const QByteArray& bytes) {
    return os::KeyView(view(bytes).first<os::kKeyBytes>());
}

QByteArray labelBytes(std::string_view label) {
    return {label.data(), static_cast<qsizetype>(label.size())};
}

QByteArray randomBytes(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    os::randomBytes(mutableView(bytes));
    return bytes;
}

/// The combined form: nonce, ciphertext, tag.
QByteArray aeadSeal(const QByteArray& key, const QByteArray& aad, const QByteArray& plain) {
    QByteArray box(kBoxOverhead + plain.size(), Qt::Uninitialized);
    os::randomBytes(mutableView(box).first(os::kNonceBytes));
    const os::NonceView nonce(reinterpret_cast<const std::uint8_t*>(box.constData()), os::kNonceBytes);
    os::aeadSeal(keyView(key), nonce, view(aad), view(plain), mutableView(box).subspan(os::kNonceBytes));
    return box;
}

std::optional<QByteArray> aeadOpen(const QByteArray& key, const QByteArray& aad, const QByteArray& box) {
    if (key.size() != ZVCallWire::kKeyBytes || box.size() < kBoxOverhead) return std::nullopt;
    QByteArray plain(box.size() - kBoxOverhead, Qt::Uninitialized);
    const os::NonceView nonce(reinterpret_cast<const std::uint8_t*>(box.constData()), os::kNonceBytes);
    if (!os::aeadOpen(keyView(key), nonce, view(aad), view(box).subspan(os::kNonceBytes), mutableView(plain)))
        return std::nullopt;
    return plain;
}

QByteArray hkdf32(std::string_view salt, const QByteArray& input, const QByteArray& info) {
    QByteArray out(ZVCallWire::kKeyBytes, Qt::Uninitialized);
    os::hkdfSha256(os::asBytes(salt), view(input), view(info), mutableView(out));
    return out;
}

/// Binds the wrap key to the whole header and to the one recipient and ephemeral key of its entry.
QByteArray wrapKey(const QByteArray& shared, const QByteArray& header, const QByteArray& id, const QByteArray& eph,
                   const QByteArray& agree) {
    os::Sha256 digest;
    for (const QByteArray* part : {&header, &id, &eph, &agree}) digest.update(view(*part));
    const os::Digest info = digest.digest();
    return hkdf32(CallLabels::wrapSalt, shared,
                  QByteArray(reinterpret_cast<const char*>(info.data()), static_cast<qsizetype>(info.size())));
}

} // namespace

namespace ZVCallInvite {

QByteArray header(std::uint64_t issued, const QByteArray& nonce, const QString& from, const QString& to,
                  const QString& room, const QByteArray& signer) {
    ZVCallWire::Writer out;
    out.raw(CallLabels::inviteMagic).u8(kVersion).u64(issued).raw(nonce);
    out.lp(from.toUtf8()).lp(to.toUtf8()).lp(room.toUtf8()).raw(signer);
    return out.bytes();
}

QByteArray payloadAAD(const QByteArray& header) {
    return labelBytes(CallLabels::payload) + header;
}

QByteArray wrapAAD(const QByteArray& id, const QByteArray& eph) {
    return labelBytes(CallLabels::wrap) + id + eph;
}

QByteArray admitKey(const QByteArray& contentKey, const QByteArray& header) {
    return hkdf32(CallLabels::admitSalt, contentKey, header);
}

Sealed seal(const ZVRoomInvite& join, const QByteArray& secret, const QString& from, const QString& to,
            const QString& room, const ZVDeviceKeys& keys, const std::vector<ZVContactPins::Device>& devices,
            std::uint64_t issued) {
    using ZVCallWire::utf8SizeWithin;
    if (secret.size() != ZVCallWire::kKeyBytes || !utf8SizeWithin(room, 1, kMaxIDBytes) ||
        !utf8SizeWithin(from, 1, kMaxIDBytes) || !utf8SizeWithin(to, 1, kMaxIDBytes) ||
        !utf8SizeWithin(join.host, 0, kMaxHostBytes) || !utf8SizeWithin(join.token, 0, kMaxHostBytes))
        throw ZVCallKeyError(Kind::malformed);
    if (devices.empty()) throw ZVCallKeyError(Kind::noPinnedKey);
    if (devices.size() > kMaxDevices) throw ZVCallKeyError(Kind::tooLarge);

    const QByteArray head = header(issued, randomBytes(kNonceBytes), from, to, room, keys.id());
    const QByteArray contentKey = randomBytes(ZVCallWire::kKeyBytes);
    ZVCallWire::Writer plain;
    plain.lp(join.host.toUtf8()).lp(join.token.toUtf8()).raw(secret);
    const QByteArray payload = aeadSeal(contentKey, payloadAAD(head), plain.bytes());

    ZVCallWire::Writer body;
    body.raw(head).lp(payload).u8(static_cast<std::uint8_t>(devices.size()));
    for (const auto& device : devices) {
        if (device.agree.size() != ZVCallWire::kKeyBytes) throw ZVCallKeyError(Kind::badCard);
        const QByteArray ephemeralSecret = randomBytes(ZVCallWire::kKeyBytes);
        const os::Key ephPublic = os::x25519PublicKey(keyView(ephemeralSecret));
        const QByteArray eph(reinterpret_cast<const char*>(ephPublic.data()), ZVCallWire::kKeyBytes);
        const auto shared = os::x25519SharedSecret(keyView(ephemeralSecret), keyView(device.agree));
        if (!shared) throw ZVCallKeyError(Kind::badCard);
        const QByteArray id = device.id();
        const QByteArray key = wrapKey(QByteArray(reinterpret_cast<const char*>(shared->data()), ZVCallWire::kKeyBytes),
                                       head, id, eph, device.agree);
        body.raw(id).raw(eph).raw(aeadSeal(key, wrapAAD(id, eph), contentKey));
    }
    const QByteArray invite = body.bytes() + keys.sign(body.bytes());
    QString text = ZVCallWire::b64url(invite);
    if (text.size() > kMaxTextChars) throw ZVCallKeyError(Kind::tooLarge);
    return {std::move(text), admitKey(contentKey, head)};
}

Parsed parse(const QString& text) {
    const auto bytes = ZVCallWire::unb64url(text, kMaxTextChars);
    if (!bytes || bytes->size() <= ZVCallWire::kSignatureBytes) throw ZVCallKeyError(Kind::malformed);
    Parsed parsed;
    parsed.body = bytes->first(bytes->size() - ZVCallWire::kSignatureBytes);
    parsed.signature = bytes->last(ZVCallWire::kSignatureBytes);

    ZVCallWire::Reader in(parsed.body);
    const auto fail = [] { return ZVCallKeyError(Kind::malformed); };
    const auto magic = in.raw(static_cast<qsizetype>(CallLabels::inviteMagic.size()));
    if (!magic || *magic != labelBytes(CallLabels::inviteMagic) || in.u8() != kVersion) throw fail();
    const auto issued = in.u64();
    const auto nonce = in.raw(kNonceBytes);
    const auto from = in.lpText();
    const auto to = in.lpText();
    const auto room = in.lpText();
    const auto signer = in.raw(ZVCallWire::kKeyIDBytes);
    if (!issued || !nonce || !from || !to || !room || !signer) throw fail();
    parsed.header = parsed.body.first(in.position());
    parsed.issued = *issued;
    parsed.nonce = *nonce;
    parsed.from = *from;
    parsed.to = *to;
    parsed.room = *room;
    parsed.signer = *signer;

    const auto payload = in.lp();
    const auto count = in.u8();
    if (!payload || !count || *count < 1 || *count > kMaxDevices) throw fail();
    parsed.payload = *payload;
    for (int i = 0; i < *count; ++i) {
        auto id = in.raw(ZVCallWire::kKeyIDBytes);
        auto eph = in.raw(ZVCallWire::kKeyBytes);
        auto wrapped = in.raw(kBoxOverhead + ZVCallWire::kKeyBytes);
        if (!id || !eph || !wrapped) throw fail();
        parsed.entries.push_back({*id, *eph, *wrapped});
    }
    if (!in.atEnd()) throw fail();
    return parsed;
}

} // namespace ZVCallInvite

QString ZVNoCallKeys::sealInvite(const ZVRoomInvite&, const QString&, const QString&) {
    throw ZVCallKeyError(Kind::noPinnedKey);
}
ZVRoomInvite ZVNoCallKeys::openInvite(const QString&, const QString&, const QString&) {
    throw ZVCallKeyError(Kind::noPinnedKey);
}
ZVCallInvite::Sealed ZVNoCallKeys::sealCall(const ZVRoomInvite&, const QString&, const QString&) {
    throw ZVCallKeyError(Kind::noPinnedKey);
}

ZVCallKeys::ZVCallKeys(std::shared_ptr<ZVSecureStore> store, AccountID account, DeviceID device,
                       std::optional<QStringList> allowedHosts, Now now, LogLine log)
    : store_(std::move(store)),
      pins_(store_),
      account_(std::move(account)),
      device_(std::move(device)),
      now_(std::move(now)),
      log_(std::move(log)),
      allowedHosts_(std::move(allowedHosts)) {}

bool ZVCallKeys::canCall(const QString& account) {
    return !pins_.devices(account).empty();
}

QString ZVCallKeys::sealInvite(const ZVRoomInvite& join, const QString& to, const QString& room) {
    return sealCall(join, to, room).invite;
}

ZVCallInvite::Sealed ZVCallKeys::sealCall(const ZVRoomInvite& join, const QString& to, const QString& room) {
    try {
        return sealOrThrow(join, to, room);
    } catch (...) {
        refuse("seal", std::current_exception());
    }
}

ZVRoomInvite ZVCallKeys::openInvite(const QString& invite, const QString& from, const QString& room) {
    try {
        return openOrThrow(invite, from, room);
    } catch (...) {
        refuse("open", std::current_exception());
    }
}

QString ZVCallKeys::signedInAccount() const {
    const auto account = account_ ? account_() : std::nullopt;
    if (!account || account->isEmpty()) throw ZVCallKeyError(Kind::signedOut);
    return *account;
}

ZVDeviceKeys ZVCallKeys::deviceKeys() const {
    QString device;
    try {
        device = device_();
    } catch (...) {
        throw ZVCallKeyError(Kind::noDeviceKey);
    }
    return ZVDeviceKeys::loadOrCreate(*store_, device);
}

ZVCallInvite::Sealed ZVCallKeys::sealOrThrow(const ZVRoomInvite& join, const QString& to, const QString& room) {
    if (!join.secret) throw ZVCallKeyError(Kind::malformed);
    const auto devices = pins_.devices(to);
    if (devices.empty()) throw ZVCallKeyError(Kind::noPinnedKey);
    const double t = now_();
    const QString from = signedInAccount();
    const ZVDeviceKeys keys = deviceKeys();
    const auto issued = static_cast<std::uint64_t>(std::max(0.0, std::floor(t)));
    auto sealed = ZVCallInvite::seal(join, *join.secret, from, to, room, keys, devices, issued);
    log_(QString("call-key: sealed for %1 device(s)").arg(devices.size()));
    return sealed;
}

ZVRoomInvite ZVCallKeys::openOrThrow(const QString& invite, const QString& from, const QString& room) {
    const ZVCallInvite::Parsed parsed = ZVCallInvite::parse(invite);
    const QString me = signedInAccount();
    if (parsed.from != from || parsed.to != me || parsed.room != room) throw ZVCallKeyError(Kind::wrongCall);

    const auto devices = pins_.devices(from);
    if (devices.empty()) throw ZVCallKeyError(Kind::noPinnedKey);
    const auto signer = std::ranges::find_if(devices, [&](const auto& device) { return device.id() == parsed.signer; });
    if (signer == devices.end()) throw ZVCallKeyError(Kind::peerKeyChanged);
    if (!os::ed25519Verify(view(signer->sign), view(parsed.body), view(parsed.signature)))
        throw ZVCallKeyError(Kind::badSignature);

    const double t = now_();
    const double issued = static_cast<double>(parsed.issued);
    if (t - issued > kMaxAgeSeconds || issued - t > kMaxSkewSeconds) throw ZVCallKeyError(Kind::expired);

    const ZVDeviceKeys keys = deviceKeys();
    const QByteArray myID = keys.id();
    const auto entry = std::ranges::find(parsed.entries, myID, &ZVCallInvite::Entry::id);
    if (entry == parsed.entries.end()) throw ZVCallKeyError(Kind::notForThisDevice);

    const auto shared = keys.agree(entry->eph);
    if (!shared) throw ZVCallKeyError(Kind::malformed);
    const QByteArray key = wrapKey(*shared, parsed.header, entry->id, entry->eph, keys.agreePublic());
    const auto contentKey = aeadOpen(key, ZVCallInvite::wrapAAD(entry->id, entry->eph), entry->wrapped);
    if (!contentKey || contentKey->size() != ZVCallWire::kKeyBytes) throw ZVCallKeyError(Kind::malformed);
    const auto plain = aeadOpen(*contentKey, ZVCallInvite::payloadAAD(parsed.header), parsed.payload);
    if (!plain) throw ZVCallKeyError(Kind::malformed);

    ZVCallWire::Reader in(*plain);
    const auto host = in.lpText();
    const auto token = in.lpText();
    const auto secret = in.raw(ZVCallWire::kKeyBytes);
    if (!host || !token || !secret || !in.atEnd()) throw ZVCallKeyError(Kind::malformed);
    const auto link = ZVRoomInvite::parse("https://" + *host + "/j/" + *token,
                                          allowedHosts_ ? *allowedHosts_ : ZVAccountConfig::roomHosts());
    if (!link) throw ZVCallKeyError(Kind::malformed);

    remember(parsed.nonce, parsed.issued, t);
    log_("call-key: opened");
    return ZVRoomInvite{link->host, link->token, secret, ZVCallInvite::admitKey(*contentKey, parsed.header)};
}

void ZVCallKeys::remember(const QByteArray& nonce, std::uint64_t issued, double now) {
    const std::lock_guard guard(seenLock_);
    Json seen = Json::object();
    try {
        if (const auto item = store_->read(QString::fromLatin1(kSeenItem)))
            seen = parseJsonObject(*item).value_or(Json::object());
    } catch (...) {
        // An unreadable cache counts as empty; the write below then decides.
    }
    for (auto it = seen.begin(); it != seen.end();) {
        const auto until = jsonNumber(*it);
        it = !until || *until < now ? seen.erase(it) : std::next(it);
    }
    const std::string key = nonce.toHex().toStdString();
    if (seen.contains(key)) throw ZVCallKeyError(Kind::replay);
    seen[key] = static_cast<double>(issued) + kMaxAgeSeconds + kMaxSkewSeconds;
    try {
        store_->write(QString::fromLatin1(kSeenItem), dumpJson(seen));
    } catch (...) {
        throw ZVCallKeyError(Kind::store);
    }
}

QString ZVCallKeys::myCardBox(const QByteArray& secret, bool isHost, const QString& room) {
    try {
        const ZVDeviceKeys keys = deviceKeys();
        const QString account = signedInAccount();
        const auto box = ZVDeviceCardBox::seal(keys.card(account), secret, isHost, room);
        if (!box) throw ZVCallKeyError(Kind::malformed);
        return *box;
    } catch (...) {
        refuse("card", std::current_exception());
    }
}

ZVContactPins::PinResult ZVCallKeys::acceptCardBox(const QString& box, const QByteArray& secret, bool senderIsHost,
                                                   const QString& room, const QString& expectedAccount) {
    try {
        const auto card = ZVDeviceCardBox::open(box, secret, senderIsHost, room);
        if (!card) throw ZVCallKeyError(Kind::badCard);
        const auto result = pins_.pin(*card, expectedAccount, now_());
        log_("call-key: pin " + rawValue(result));
        return result;
    } catch (...) {
        refuse("pin", std::current_exception());
    }
}

std::optional<ZVDeviceKeyCard> ZVCallKeys::openCard(const QString& box, const QByteArray& secret, bool senderIsHost,
                                                    const QString& room) {
    return ZVDeviceCardBox::open(box, secret, senderIsHost, room);
}

ZVContactPins::PinResult ZVCallKeys::pinCard(const ZVDeviceKeyCard& card, const QString& expectedAccount) {
    return pins_.pin(card, expectedAccount, now_());
}

void ZVCallKeys::forgetContact(const QString& account) {
    pins_.forget(account);
}

void ZVCallKeys::unpinCard(const QString& account, const QByteArray& keyID) {
    pins_.unpin(account, keyID);
}

void ZVCallKeys::refuse(const char* operation, const std::exception_ptr& error) const {
    const ZVCallKeyError keyError = asCallKeyError(error);
    log_(QStringLiteral("call-key: %1 refused %2").arg(QLatin1String(operation), keyError.code()));
    throw keyError;
}

} // namespace zv
