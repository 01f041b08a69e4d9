#pragma once

/// This installation's signing and agreement keys, kept in the keyring, and the signed key card that
/// tells contacts about them. Immutable once made; any thread.

#include "runtime/keyring/secure_store.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zv {

/// The public half of a device's keys, bound to an account and a device and signed by the device itself.
struct ZVDeviceKeyCard {
    QString account;
    QString device;
    QByteArray sign;  ///< Ed25519 public key, 32 bytes.
    QByteArray agree; ///< X25519 public key, 32 bytes.
    QByteArray proof; ///< Ed25519 signature by `sign` over `signedBody`.

    /// What `proof` signs: the card label and the four other fields.
    [[nodiscard]] static QByteArray signedBody(const QString& account, const QString& device, const QByteArray& sign,
                                               const QByteArray& agree);
    /// As it travels in a card box; without the label.
    [[nodiscard]] QByteArray encoded() const;
    /// Reads without validating: call `valid()` next.
    [[nodiscard]] static std::optional<ZVDeviceKeyCard> decode(const QByteArray& bytes);
    /// Sizes in range and a proof that verifies.
    [[nodiscard]] bool valid() const;

    [[nodiscard]] QByteArray id() const;
    [[nodiscard]] QString description() const;

    bool operator==(const ZVDeviceKeyCard&) const = default;
};

class ZVDeviceKeys {
public:
    /// The keyring item: the Ed25519 seed, then the X25519 private key.
    static constexpr const char* kItem = "contact.device-key.v1";

    /// Makes and stores the keys on first use. Throws `ZVCallKeyError`: `noDeviceKey` for a bad device id or a
    /// damaged item, which is never replaced by itself; `store` when the keyring fails or is locked.
    [[nodiscard]] static ZVDeviceKeys loadOrCreate(ZVSecureStore& store, const QString& device);

    /// This device's card for the account.
    [[nodiscard]] ZVDeviceKeyCard card(const QString& account) const;

    [[nodiscard]] const QString& device() const { return device_; }
    [[nodiscard]] const QByteArray& signPublic() const { return signPublic_; }
    [[nodiscard]] const QByteArray& agreePublic() const { return agreePublic_; }
    [[nodiscard]] QByteArray id() const;
    [[nodiscard]] QString description() const;

    /// Signs with the Ed25519 key.
    [[nodiscard]] QByteArray sign(const QByteArray& message) const;
    /// The X25519 secret shared with a peer's public key; none for a key of low order.
    [[nodiscard]] std::optional<QByteArray> agree(const QByteArray& peerPublic) const;

private:
    ZVDeviceKeys(QByteArray signingSeed, QByteArray agreementSecret, QString device);

    QByteArray signingSeed_;
    QByteArray agreementSecret_;
    QString device_;
    QByteArray signPublic_;
    QByteArray agreePublic_;
};

} // namespace zv
