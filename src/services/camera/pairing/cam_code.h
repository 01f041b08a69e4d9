#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace zv {

/// What a pairing link carries: how to find the host, how to recognise it, and the proof of having seen the link.
struct CamCode {
    static constexpr std::uint8_t version = 1;
    static constexpr int maxHosts = 3;
    /// What a version-7 QR symbol holds at level M. A whole link must fit.
    static constexpr int qrV7MBytes = 122;
    static constexpr int kPairIdBytes = 8;
    static constexpr int kSecretBytes = 32;

    QByteArray pairID;
    QByteArray secret;
    QByteArray macFingerprint;
    std::uint16_t port = 0;
    QStringList hosts; ///< IPv4, best first

    /// What every link begins with; the service profile names its host.
    [[nodiscard]] static QString prefix();

    /// Both throw `CamError`.
    [[nodiscard]] QString encode() const;
    [[nodiscard]] static CamCode decode(const QString& link);

    /// For logs: everything but the secret.
    [[nodiscard]] QString redacted() const;
    [[nodiscard]] QString bonjourName() const;

    bool operator==(const CamCode&) const = default;
};

/// Base64url without padding.
[[nodiscard]] std::optional<QByteArray> unb64u(const QString& text);

} // namespace zv
