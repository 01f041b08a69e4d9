#include "services/contacts/call_wire.h"

#include "os/crypto.h"
#include "runtime/text.h"
#include "services/contacts/call_labels.h"

#include <algorithm>
#include <array>

namespace zv {

namespace ZVCallWire {

namespace {
os::ByteView view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}
} // namespace

Writer& Writer::raw(const QByteArray& bytes) {
    bytes_ += bytes;
    return *this;
}

Writer& Writer::raw(std::string_view bytes) {
    bytes_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return *this;
}

Writer& Writer::u8(std::uint8_t value) {
    bytes_.append(static_cast<char>(value));
    return *this;
}

Writer& Writer::u64(std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) u8(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

Writer& Writer::lp(const QByteArray& bytes) {
    const qsizetype size = std::min<qsizetype>(bytes.size(), 0xFFFF);
    u8(static_cast<std::uint8_t>(size >> 8));
    u8(static_cast<std::uint8_t>(size & 0xFF));
    bytes_ += bytes.first(size);
    return *this;
}

std::optional<QByteArray> Reader::raw(qsizetype count) {
    if (count < 0 || bytes_.size() - position_ < count) return std::nullopt;
    QByteArray out = bytes_.mid(position_, count);
    position_ += count;
    return out;
}

std::optional<std::uint8_t> Reader::u8() {
    const auto byte = raw(1);
    if (!byte) return std::nullopt;
    return static_cast<std::uint8_t>(byte->at(0));
}

std::optional<std::uint64_t> Reader::u64() {
    const auto bytes = raw(8);
    if (!bytes) return std::nullopt;
    std::uint64_t value = 0;
    for (const char byte : *bytes) value = (value << 8) | static_cast<std::uint8_t>(byte);
    return value;
}

std::optional<QByteArray> Reader::lp() {
    const auto length = raw(2);
    if (!length) return std::nullopt;
    const int size = (static_cast<std::uint8_t>(length->at(0)) << 8) | static_cast<std::uint8_t>(length->at(1));
    return raw(size);
}

std::optional<QString> Reader::lpText() {
    const auto bytes = lp();
    if (!bytes) return std::nullopt;
    return fromStrictUtf8(*bytes);
}

QByteArray keyID(const QByteArray& sign, const QByteArray& agree) {
    os::Sha256 digest;
    digest.update(os::asBytes(CallLabels::keyID));
    digest.update(view(sign));
    digest.update(view(agree));
    const os::Digest full = digest.digest();
    return QByteArray(reinterpret_cast<const char*>(full.data()), kKeyIDBytes);
}

QString b64url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> unb64url(const QString& text, qsizetype maxBytes) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > maxBytes) return std::nullopt;
    const bool alphabet = std::ranges::all_of(utf8, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!alphabet) return std::nullopt;
    // A last group of one character holds less than a byte: no encoder writes it.
    if (utf8.size() % 4 == 1) return std::nullopt;
    QByteArray padded = utf8;
    padded.replace('-', '+').replace('_', '/');
    while (padded.size() % 4 != 0) padded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(padded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

QString shortID(const QByteArray& id) {
    return QString::fromLatin1(id.first(std::min<qsizetype>(4, id.size())).toHex());
}

bool utf8SizeWithin(const QString& text, qsizetype min, qsizetype max) {
    const qsizetype size = utf8Size(text);
    return size >= min && size <= max;
}

} // namespace ZVCallWire

namespace {
constexpr std::array<const char*, 14> kCodes = {
    "no_device_key",       "signed_out",    "key_store",  "no_pinned_key",    "peer_key_changed",
    "not_for_this_device", "bad_signature", "wrong_call", "replay",           "expired",
    "malformed",           "too_large",     "bad_card",   "account_mismatch",
};
}

const char* ZVCallKeyError::what() const noexcept {
    return kCodes.at(static_cast<std::size_t>(kind));
}

std::optional<ZVCallKeyError> ZVCallKeyError::fromCode(const QString& code) {
    for (std::size_t i = 0; i < kCodes.size(); ++i)
        if (code == QLatin1String(kCodes[i])) return ZVCallKeyError(static_cast<Kind>(i));
    return std::nullopt;
}

bool ZVCallKeyError::needsLinkSession() const {
    return kind == Kind::noPinnedKey || kind == Kind::peerKeyChanged || kind == Kind::notForThisDevice;
}

ZVCallKeyError asCallKeyError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZVCallKeyError& keyError) {
        return keyError;
    } catch (...) {
        return ZVCallKeyError::Kind::malformed;
    }
}

} // namespace zv
