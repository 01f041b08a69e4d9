#include "services/contacts/contact_pins.h"

#include "os/crypto.h"
#include "runtime/dates.h"
#include "runtime/encoding.h"
#include "runtime/json.h"
#include "services/contacts/call_labels.h"
#include "services/contacts/call_wire.h"

#include <algorithm>

namespace zv {

namespace {

using Kind = ZVCallKeyError::Kind;

os::ByteView view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

std::optional<QByteArray> key32(const Json& object, std::string_view name) {
    const auto text = jsonText(object, name);
    if (!text) return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.size() != ZVCallWire::kKeyBytes) return std::nullopt;
    return bytes.decoded;
}

} // namespace

QByteArray ZVContactPins::Device::id() const {
    return ZVCallWire::keyID(sign, agree);
}

QString ZVContactPins::Device::description() const {
    return "pinned(" + ZVCallWire::shortID(id()) + ")";
}

QString rawValue(ZVContactPins::PinResult result) {
    switch (result) {
    case ZVContactPins::PinResult::added: return QStringLiteral("added");
    case ZVContactPins::PinResult::same: return QStringLiteral("same");
    case ZVContactPins::PinResult::replaced: return QStringLiteral("replaced");
    }
    return {};
}

ZVContactPins::Map ZVContactPins::load() {
    std::optional<QByteArray> item;
    try {
        item = store_->read(QString::fromLatin1(kItem));
    } catch (...) {
        throw ZVCallKeyError(Kind::store);
    }
    Map map;
    if (!item) return map;
    const auto json = parseJsonObject(*item);
    if (!json) throw ZVCallKeyError(Kind::store);
    for (const auto& [account, list] : json->items()) {
        if (!list.is_array()) throw ZVCallKeyError(Kind::store);
        auto& devices = map[fromUtf8(account)];
        for (const Json& entry : list) {
            const auto device = jsonText(entry, "device");
            const auto sign = key32(entry, "sign");
            const auto agree = key32(entry, "agree");
            const auto pinnedAt = jsonNumber(entry, "pinnedAt");
            if (!device || !sign || !agree || !pinnedAt) throw ZVCallKeyError(Kind::store);
            devices.push_back({*device, *sign, *agree, fromSecondsSince2001(*pinnedAt)});
        }
    }
    return map;
}

void ZVContactPins::save(const Map& map) {
    Json json = Json::object();
    for (const auto& [account, devices] : map) {
        Json list = Json::array();
        for (const Device& device : devices) {
            Json entry = Json::object();
            entry["device"] = device.device;
            entry["sign"] = QString::fromLatin1(device.sign.toBase64());
            entry["agree"] = QString::fromLatin1(device.agree.toBase64());
            entry["pinnedAt"] = toSecondsSince2001(device.pinnedAt);
            list.push_back(std::move(entry));
        }
        json[account.toStdString()] = std::move(list);
    }
    try {
        store_->write(QString::fromLatin1(kItem), dumpJson(json));
    } catch (...) {
        throw ZVCallKeyError(Kind::store);
    }
}

std::vector<ZVContactPins::Device> ZVContactPins::devices(const QString& account) {
    const std::lock_guard guard(lock_);
    try {
        Map map = load();
        const auto found = map.find(account);
        return found == map.end() ? std::vector<Device>() : found->second;
    } catch (...) {
        return {};
    }
}

ZVContactPins::PinResult ZVContactPins::pin(const ZVDeviceKeyCard& card, const QString& expectedAccount, double now) {
    if (!card.valid()) throw ZVCallKeyError(Kind::badCard);
    if (card.account != expectedAccount) throw ZVCallKeyError(Kind::accountMismatch);

    const std::lock_guard guard(lock_);
    Map map = load();
    auto& list = map[card.account];
    const Device fresh{card.device, card.sign, card.agree, now};

    PinResult result = PinResult::added;
    const auto sameDevice = std::ranges::find(list, card.device, &Device::device);
    if (sameDevice != list.end()) {
        if (sameDevice->sign == card.sign && sameDevice->agree == card.agree) return PinResult::same;
        list.erase(sameDevice);
        result = PinResult::replaced;
    }
    const QByteArray freshID = fresh.id();
    std::erase_if(list, [&](const Device& device) { return device.id() == freshID; });
    list.push_back(fresh);
    if (list.size() > kMaxDevices) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMaxDevices));
    save(map);
    return result;
}

void ZVContactPins::forget(const QString& account) {
    const std::lock_guard guard(lock_);
    Map map = load();
    if (map.erase(account) == 0) return;
    save(map);
}

void ZVContactPins::unpin(const QString& account, const QByteArray& keyID) {
    const std::lock_guard guard(lock_);
    Map map = load();
    const auto found = map.find(account);
    if (found == map.end() || std::erase_if(found->second, [&](const Device& d) { return d.id() == keyID; }) == 0)
        return;
    if (found->second.empty()) map.erase(found);
    save(map);
}

namespace ZVDeviceCardBox {

namespace {

constexpr qsizetype kMaxBoxText = 1024;
constexpr qsizetype kMaxRoomBytes = 128;

std::string_view directionLabel(bool fromHost) {
    return fromHost ? CallLabels::fromHost : CallLabels::fromGuest;
}

os::Key boxKey(const QByteArray& secret, bool fromHost) {
    os::Key key{};
    os::hkdfSha256(os::asBytes(CallLabels::cardBoxSalt), view(secret), os::asBytes(directionLabel(fromHost)), key);
    return key;
}

QByteArray additionalData(bool fromHost, const QString& room) {
    ZVCallWire::Writer aad;
    const std::string_view label = directionLabel(fromHost);
    aad.raw(CallLabels::card).lp(QByteArray(label.data(), static_cast<qsizetype>(label.size()))).lp(room.toUtf8());
    return aad.bytes();
}

} // namespace

std::optional<QString> seal(const ZVDeviceKeyCard& card, const QByteArray& secret, bool fromHost, const QString& room) {
    if (secret.size() != os::kKeyBytes || !ZVCallWire::utf8SizeWithin(room, 1, kMaxRoomBytes) || !card.valid())
        return std::nullopt;
    const os::Key key = boxKey(secret, fromHost);
    os::Nonce nonce{};
    os::randomBytes(nonce);
    const QByteArray plain = card.encoded();
    QByteArray box(static_cast<qsizetype>(os::kNonceBytes + plain.size() + os::kTagBytes), Qt::Uninitialized);
    auto out = std::span(reinterpret_cast<std::uint8_t*>(box.data()), static_cast<std::size_t>(box.size()));
    std::ranges::copy(nonce, out.begin());
    os::aeadSeal(key, nonce, view(additionalData(fromHost, room)), view(plain), out.subspan(os::kNonceBytes));
    return ZVCallWire::b64url(box);
}

std::optional<ZVDeviceKeyCard> open(const QString& box, const QByteArray& secret, bool senderIsHost,
                                    const QString& room) {
    if (secret.size() != os::kKeyBytes) return std::nullopt;
    const auto bytes = ZVCallWire::unb64url(box, kMaxBoxText);
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): a few bytes, and both types have 64 bits.
    if (!bytes || bytes->size() < static_cast<qsizetype>(os::kNonceBytes + os::kTagBytes)) return std::nullopt;
    const os::Key key = boxKey(secret, senderIsHost);
    const os::ByteView all = view(*bytes);
    os::Nonce nonce{};
    std::ranges::copy(all.first(os::kNonceBytes), nonce.begin());
    QByteArray plain(bytes->size() - static_cast<qsizetype>(os::kNonceBytes + os::kTagBytes), Qt::Uninitialized);
    if (!os::aeadOpen(key, nonce, view(additionalData(senderIsHost, room)), all.subspan(os::kNonceBytes),
                      std::span(reinterpret_cast<std::uint8_t*>(plain.data()), static_cast<std::size_t>(plain.size()))))
        return std::nullopt;
    auto card = ZVDeviceKeyCard::decode(plain);
    if (!card || !card->valid()) return std::nullopt;
    return card;
}

} // namespace ZVDeviceCardBox

} // namespace zv
