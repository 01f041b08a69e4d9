#include "services/profile/seal/seal_key.h"

#include "runtime/byte_cursor.h"
#include "runtime/encoding.h"
#include "services/profile/client/profile_client.h"
#include "services/profile/seal/labels.h"

#include <utility>

namespace zv {
namespace {

using DocumentLength = std::uint32_t;

constexpr qsizetype kMagicBytes = 4;
constexpr qsizetype kKeyIdBytes = 8;
constexpr qsizetype kRecordHeadBytes = kMagicBytes + kKeyIdBytes;
constexpr qsizetype kBoxOverheadBytes = os::kNonceBytes + os::kTagBytes;
constexpr qsizetype kSmallestRecordBytes = kRecordHeadBytes + kBoxOverheadBytes + sizeof(DocumentLength);
constexpr qsizetype kRecordIdDigits = 40;

os::Key derive(const QByteArray& raw, std::string_view label) {
    os::Key key;
    os::hkdfSha256(os::asBytes(profile_labels::kSalt), byteSpan(raw), os::asBytes(label), key);
    return key;
}

QByteArray labelled(std::string_view label, const QString& text) {
    return toByteArray(os::asBytes(label)) + text.toUtf8();
}

QByteArray recordAAD(const QString& kind, const QString& id) {
    return labelled(profile_labels::kRecordAadPrefix, kind + '|' + id);
}

/// Nonce, ciphertext and tag. The nonce is the start of a keyed hash of `nonceSource`.
QByteArray sealBox(const os::Key& key, const QByteArray& nonceSource, const QByteArray& aad, const QByteArray& plain) {
    const os::Digest digest = os::hmacSha256(key, byteSpan(nonceSource));
    const os::NonceView nonce = std::span(digest).first<os::kNonceBytes>();
    std::vector<std::uint8_t> sealed(plain.size() + os::kTagBytes);
    os::aeadSeal(key, nonce, byteSpan(aad), byteSpan(plain), sealed);
    return toByteArray(nonce) + toByteArray(sealed);
}

/// Opens only a box with something in it.
std::optional<QByteArray> openBox(const os::Key& key, const QByteArray& aad, const QByteArray& box) {
    if (box.size() <= kBoxOverheadBytes) return std::nullopt;
    const os::ByteView bytes = byteSpan(box);
    std::vector<std::uint8_t> plain(box.size() - kBoxOverheadBytes);
    if (!os::aeadOpen(key, bytes.first<os::kNonceBytes>(), byteSpan(aad), bytes.subspan(os::kNonceBytes), plain))
        return std::nullopt;
    return toByteArray(plain);
}

ZVSealKey::BlobMap parseBlobMap(const QByteArray& text) {
    ZVSealKey::BlobMap map;
    for (const QString& line : QString::fromLatin1(text).split('\n')) {
        const QStringList names = line.split(' ', Qt::SkipEmptyParts);
        if (names.size() == 2 && std::ranges::all_of(names, ZVProfileClient::validSHA)) map[names[0]] = names[1];
    }
    return map;
}

} // namespace

bool ZVSealFormat::isSealedRecord(const QByteArray& data) {
    return data.size() >= kSmallestRecordBytes && data.startsWith(recordMagic);
}

QByteArray ZVSealFormat::keyID(const QByteArray& data) {
    return data.mid(kMagicBytes, kKeyIdBytes);
}

QString ZVSealFormat::sha(const QByteArray& data) {
    return toHex(toByteArray(os::sha256(byteSpan(data))));
}

std::optional<ZVSealKey> ZVSealKey::fromRaw(const QByteArray& raw) {
    if (raw.size() != size) return std::nullopt;
    ZVSealKey key;
    key.rec_ = derive(raw, profile_labels::kRecordKey);
    key.blob_ = derive(raw, profile_labels::kBlobKey);
    key.ids_ = derive(raw, profile_labels::kIdKey);
    key.id_ = toByteArray(derive(raw, profile_labels::kKeyId)).left(kKeyIdBytes);
    return key;
}

QByteArray ZVSealKey::generate() {
    return toByteArray(os::randomKey());
}

QString ZVSealKey::recordID(const QString& plainId) const {
    return 'e' + toHex(toByteArray(os::hmacSha256(ids_, byteSpan(plainId.toUtf8())))).left(kRecordIdDigits);
}

std::optional<QByteArray> ZVSealKey::sealRecord(const QString& kind, const QString& id, const QByteArray& doc,
                                                const BlobMap& map) const {
    if (!std::in_range<DocumentLength>(doc.size())) return std::nullopt;
    QByteArray plain = bigEndian(static_cast<DocumentLength>(doc.size())) + doc;
    for (const auto& [plainSha, sealedSha] : map) plain += plainSha.toUtf8() + ' ' + sealedSha.toUtf8() + '\n';

    const QByteArray aad = recordAAD(kind, id);
    return ZVSealFormat::recordMagic.toByteArray() + id_ + sealBox(rec_, aad + '\0' + plain, aad, plain);
}

std::optional<ZVSealKey::Content> ZVSealKey::openRecord(const QString& kind, const QString& id,
                                                        const QByteArray& sealed) const {
    if (!ZVSealFormat::isSealedRecord(sealed) || ZVSealFormat::keyID(sealed) != id_) return std::nullopt;
    const auto plain = openBox(rec_, recordAAD(kind, id), sealed.mid(kRecordHeadBytes));
    if (!plain) return std::nullopt;

    ByteCursor cursor(*plain);
    const QByteArray doc = cursor.take(cursor.bigEndian<DocumentLength>());
    if (!cursor.ok()) return std::nullopt;
    return Content{doc, parseBlobMap(cursor.rest())};
}

QByteArray ZVSealKey::sealBlob(const QByteArray& plain, const QString& sha) const {
    const QByteArray nonceSource = labelled(profile_labels::kBlobNoncePrefix, sha);
    const QByteArray aad = labelled(profile_labels::kBlobAadPrefix, sha);
    return ZVSealFormat::blobMagic.toByteArray() + sealBox(blob_, nonceSource, aad, plain);
}

std::optional<QByteArray> ZVSealKey::openBlob(const QByteArray& sealed, const QString& sha) const {
    if (!sealed.startsWith(ZVSealFormat::blobMagic)) return std::nullopt;
    const auto plain = openBox(blob_, labelled(profile_labels::kBlobAadPrefix, sha), sealed.mid(kMagicBytes));
    return plain && ZVSealFormat::sha(*plain) == sha ? plain : std::nullopt;
}

} // namespace zv
