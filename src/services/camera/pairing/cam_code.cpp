#include "services/camera/pairing/cam_code.h"

#include "runtime/byte_cursor.h"
#include "runtime/encoding.h"
#include "runtime/net/service_profile.h"
#include "services/camera/pairing/cam_crypto.h"
#include "services/camera/pairing/cam_error.h"
#include "services/camera/pairing/cam_net.h"

#include <QHostAddress>
#include <arpa/inet.h>

namespace zv {
namespace {

constexpr int kHostBytes = 4;
constexpr int kFixedBytes = 1 + CamCode::kPairIdBytes + CamCode::kSecretBytes + CamIdentity::kFingerprintBytes + 2;

QString linkPlace() {
    return ServiceProfile::current()->pairingHost + "/c/";
}

QByteArray packedAddress(const QString& host) {
    QByteArray packed(kHostBytes, 0);
    if (host.contains(QChar::Null) || inet_pton(AF_INET, host.toLatin1().constData(), packed.data()) != 1) {
        throw CamError::badCode("address " + host);
    }
    return packed;
}

} // namespace

QString CamCode::prefix() {
    return "https://" + linkPlace() + "#";
}

QString CamCode::encode() const {
    if (pairID.size() != kPairIdBytes || secret.size() != kSecretBytes ||
        macFingerprint.size() != CamIdentity::kFingerprintBytes || port == 0) {
        throw CamError::badCode("fields");
    }
    if (hosts.size() > maxHosts) throw CamError::badCode("too many addresses");
    QByteArray payload = bigEndian(version) + pairID + secret + macFingerprint + bigEndian(port);
    for (const QString& host : hosts) payload += packedAddress(host);
    return prefix() + toBase64Url(payload);
}

CamCode CamCode::decode(const QString& link) {
    const QString text = link.trimmed();
    if (!text.startsWith(prefix())) throw CamError::badCode("not a " + linkPlace() + " link");
    const QByteArray payload = unb64u(text.mid(prefix().size())).value_or(QByteArray());
    if (payload.isEmpty()) throw CamError::badCode("payload");

    ByteCursor cursor(payload);
    if (const auto given = cursor.bigEndian<std::uint8_t>(); given != version)
        throw CamError::unsupportedVersion(given);
    const qsizetype hostBytes = payload.size() - kFixedBytes;
    if (hostBytes < 0 || hostBytes % kHostBytes != 0)
        throw CamError::badCode("length " + QString::number(payload.size()));
    if (hostBytes / kHostBytes > maxHosts) throw CamError::badCode("too many addresses");

    CamCode code{cursor.take(kPairIdBytes), cursor.take(kSecretBytes), cursor.take(CamIdentity::kFingerprintBytes),
                 cursor.bigEndian<std::uint16_t>()};
    if (code.port == 0) throw CamError::badCode("port");
    while (cursor.remaining() > 0) code.hosts << QHostAddress(cursor.bigEndian<quint32>()).toString();
    return code;
}

QString CamCode::redacted() const {
    return prefix() + "v" + QString::number(version) + " pair=" + toBase64Url(pairID) +
           " secret=<…> mac=" + toHex(macFingerprint.left(4)) + "… port=" + QString::number(port) +
           " hosts=" + hosts.join(',');
}

QString CamCode::bonjourName() const {
    return CamNet::serviceName(macFingerprint);
}

std::optional<QByteArray> unb64u(const QString& text) {
    if (text.contains('=')) return std::nullopt;
    return parseBase64Url(text);
}

} // namespace zv
