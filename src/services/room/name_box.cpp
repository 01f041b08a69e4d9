#include "services/room/name_box.h"

#include "runtime/encoding.h"
#include "runtime/text.h"
#include "services/room/name_box_labels.h"

#include <algorithm>
#include <array>

namespace zv::ZVRoomNameBox {
namespace {

constexpr qsizetype kMaxNameBytes = 160;
constexpr std::size_t kPlaintextBytes = 1 + kMaxNameBytes;
constexpr qsizetype kMaxBoxTextBytes = 384;

bool isKey(const QByteArray& bytes) {
    return bytes.size() == os::kKeyBytes;
}

os::Nonce randomNonce() {
    os::Nonce nonce{};
    os::randomBytes(nonce);
    return nonce;
}

/// Either base64 alphabet, padded or not.
std::optional<QByteArray> decodeBox(QString box) {
    return parseBase64Url(box.replace('+', '-').replace('/', '_'));
}

bool isUnfitForName(char32_t scalar) {
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || scalar == QChar::ReplacementCharacter;
}

} // namespace

os::Key key(const QByteArray& secret) {
    os::Key key{};
    os::hkdfSha256(os::asBytes(NameBoxLabels::salt), byteSpan(secret), os::asBytes(NameBoxLabels::info), key);
    return key;
}

os::Nonce callTag(const QByteArray& plaintext, const QByteArray& callKey) {
    const QByteArray message = toByteArray(os::asBytes(NameBoxLabels::tagLabel)) + plaintext;
    const os::Digest digest = os::hmacSha256(byteSpan(callKey), byteSpan(message));
    os::Nonce tag{};
    std::copy_n(digest.begin(), tag.size(), tag.begin());
    return tag;
}

std::optional<QString> seal(const QString& name, const QByteArray& secret, const std::optional<QByteArray>& callKey) {
    const QByteArray utf8 = name.toUtf8();
    if (!isKey(secret) || utf8.isEmpty() || utf8.size() > kMaxNameBytes) return std::nullopt;
    if (callKey && !isKey(*callKey)) return std::nullopt;

    const QByteArray plaintext = static_cast<char>(utf8.size()) + utf8.leftJustified(kMaxNameBytes, '\0');
    const os::Nonce nonce = callKey ? callTag(plaintext, *callKey) : randomNonce();
    std::array<std::uint8_t, kPlaintextBytes + os::kTagBytes> sealed{};
    os::aeadSeal(key(secret), nonce, os::asBytes(NameBoxLabels::aad), byteSpan(plaintext), sealed);
    return toBase64Url(toByteArray(nonce) + toByteArray(sealed));
}

std::optional<Unsealed> unseal(const QString& box, const QByteArray& secret) {
    if (!isKey(secret) || box.size() > kMaxBoxTextBytes) return std::nullopt;
    const auto decoded = decodeBox(box);
    if (!decoded || decoded->size() != os::kNonceBytes + kPlaintextBytes + os::kTagBytes) return std::nullopt;

    const os::ByteView bytes = byteSpan(*decoded);
    os::Nonce nonce{};
    std::ranges::copy(bytes.first<os::kNonceBytes>(), nonce.begin());
    std::array<std::uint8_t, kPlaintextBytes> plaintext{};
    if (!os::aeadOpen(key(secret), nonce, os::asBytes(NameBoxLabels::aad), bytes.subspan(nonce.size()), plaintext)) {
        return std::nullopt;
    }
    if (plaintext.front() > kMaxNameBytes) return std::nullopt;
    return Unsealed{nonce, toByteArray(plaintext)};
}

std::optional<QString> open(const QString& box, const QByteArray& secret) {
    const auto unsealed = unseal(box, secret);
    if (!unsealed) return std::nullopt;
    const auto length = static_cast<std::uint8_t>(unsealed->plaintext.front());
    const auto name = fromStrictUtf8(unsealed->plaintext.sliced(1, length));
    return name ? std::optional(sanitize(*name)) : std::nullopt;
}

bool isCallee(const QString& box, const QByteArray& secret, const std::optional<QByteArray>& callKey) {
    if (!callKey || !isKey(*callKey)) return false;
    const auto unsealed = unseal(box, secret);
    return unsealed && os::constantTimeEqual(unsealed->nonce, callTag(unsealed->plaintext, *callKey));
}

QString sanitize(const QString& name) {
    std::u32string scalars = toScalars(name);
    std::erase_if(scalars, isUnfitForName);
    return shortened(fromScalars(scalars).trimmed());
}

QString shortened(const QString& name) {
    return name.first(utf16Offset(name, kMaxNameScalars)).trimmed();
}

} // namespace zv::ZVRoomNameBox
