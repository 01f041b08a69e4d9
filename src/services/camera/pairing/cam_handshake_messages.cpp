#include "services/camera/pairing/cam_handshake_messages.h"

#include "runtime/byte_cursor.h"
#include "runtime/text.h"
#include "services/camera/pairing/cam_code.h"

namespace zv {
namespace {

constexpr char kProtocolVersion = 0x01;
constexpr char kReplyKind = 0x11;
constexpr char kProofKind = 0x12;
constexpr char kWelcomeKind = 0x20;
constexpr char kRefusalKind = 0x7F;

constexpr qsizetype kKey = os::kKeyBytes;
constexpr qsizetype kSignature = os::kSignatureBytes;
constexpr qsizetype kDigest = os::kDigestBytes;

} // namespace

QByteArray nameBytes(const QString& name) {
    constexpr qsizetype kLargestNameBytes = 64;
    QByteArray bytes;
    for (const QString& character : graphemes(name)) {
        if (bytes.size() + utf8Size(character) > kLargestNameBytes) break;
        bytes += character.toUtf8();
    }
    return bytes;
}

QByteArray CamHello::encoded() const {
    return static_cast<char>(mode) + (kProtocolVersion + pairID) + ephemeralKey + identityKey;
}

std::variant<CamHello, CamHello::Flaw> CamHello::decode(const QByteArray& payload) {
    ByteCursor cursor(payload);
    const auto mode = static_cast<CamMode>(cursor.bigEndian<std::uint8_t>());
    const auto version = cursor.bigEndian<std::uint8_t>();
    if (!cursor.ok()) return Flaw{CamRefusal::malformed, "short hello from "};
    if (version != kProtocolVersion) return Flaw{CamRefusal::version, "version from "};

    CamHello hello{mode, cursor.take(mode == CamMode::pair ? CamCode::kPairIdBytes : 0), cursor.take(kKey),
                   cursor.take(kKey)};
    if (!cursor.finished() || (mode != CamMode::pair && mode != CamMode::known))
        return Flaw{CamRefusal::malformed, "bad hello from "};
    return hello;
}

QByteArray CamReply::encoded() const {
    return kReplyKind + eS + macPub + sigS + proofS;
}

std::optional<CamReply> CamReply::decode(const QByteArray& payload) {
    ByteCursor cursor(payload.mid(1));
    CamReply reply{cursor.take(kKey), cursor.take(kKey), cursor.take(kSignature), cursor.take(kDigest)};
    if (!payload.startsWith(kReplyKind) || !cursor.finished()) return std::nullopt;
    return reply;
}

QByteArray CamProof::encoded() const {
    return kProofKind + signature + proof + sealedName;
}

std::optional<CamProof> CamProof::decode(const QByteArray& payload) {
    ByteCursor cursor(payload.mid(1));
    CamProof proof{cursor.take(kSignature), cursor.take(kDigest), cursor.rest()};
    if (!payload.startsWith(kProofKind) || std::cmp_less(proof.sealedName.size(), os::kTagBytes)) return std::nullopt;
    return proof;
}

QByteArray CamWelcome::encoded() const {
    return kWelcomeKind + sealedName;
}

std::optional<CamWelcome> CamWelcome::decode(const QByteArray& payload) {
    if (!payload.startsWith(kWelcomeKind)) return std::nullopt;
    return CamWelcome{payload.mid(1)};
}

QByteArray signedRefusal(CamRefusal reason, const QByteArray& hello, const CamIdentity& host) {
    return kRefusalKind + (static_cast<char>(reason) + host.publicKey()) +
           host.sign(CamKeySchedule::signedErr(reason, hello));
}

QByteArray cameraRefusal() {
    return kRefusalKind + QByteArray(1, static_cast<char>(CamRefusal::auth));
}

std::optional<CamError> refusal(const QByteArray& payload) {
    if (!payload.startsWith(kRefusalKind)) return std::nullopt;
    const auto reason = camRefusalFrom(ByteCursor(payload.mid(1)).bigEndian<std::uint8_t>());
    return CamError::rejected(reason.value_or(CamRefusal::malformed));
}

std::exception_ptr macRefusal(const QByteArray& payload, const QByteArray& hello,
                              const std::function<bool(const QByteArray&)>& expects) {
    const auto rejection = refusal(payload);
    if (!rejection) return nullptr;
    const CamRefusal reason = *rejection->refusal();

    ByteCursor cursor(payload.mid(2));
    const QByteArray key = cursor.take(kKey);
    const QByteArray signature = cursor.take(kSignature);
    if (!cursor.finished())
        return std::make_exception_ptr(CamError::network("unsigned refusal (" + name(reason) + ")"));
    if (expects(key) && CamKeySchedule::verify(key, signature, CamKeySchedule::signedErr(reason, hello))) {
        return std::make_exception_ptr(CamFinal(*rejection));
    }
    return std::make_exception_ptr(CamError::network("refusal from another device (" + name(reason) + ")"));
}

} // namespace zv
