#pragma once

/// The keys of camera pairing: a device's identity, the handshake's key schedule and the seal of its frames.

#include "os/crypto.h"
#include "services/camera/pairing/cam_error.h"

#include <QByteArray>

namespace zv {

[[nodiscard]] QByteArray randomBytes(qsizetype count);

/// A device's long-term signing key.
class CamIdentity {
public:
    static constexpr int kFingerprintBytes = 16;

    explicit CamIdentity(const os::Key& key) : key_(key) {}

    [[nodiscard]] const os::Key& key() const { return key_; }
    [[nodiscard]] QByteArray publicKey() const;
    [[nodiscard]] QByteArray fingerprint() const { return fingerprint(publicKey()); }
    [[nodiscard]] static QByteArray fingerprint(const QByteArray& publicKey);

    [[nodiscard]] QByteArray sign(const QByteArray& message) const;

private:
    os::Key key_;
};

/// Seals or opens the frames of one direction. The nonce is a counter that both ends keep, so a frame that was
/// lost, repeated or moved does not open.
class CamSeal {
public:
    explicit CamSeal(const os::Key& key, std::uint64_t counter = 0) : key_(key), counter_(counter) {}

    [[nodiscard]] static os::Nonce nonce(std::uint64_t counter);
    [[nodiscard]] std::uint64_t counter() const { return counter_; }

    [[nodiscard]] QByteArray seal(const QByteArray& plaintext);
    /// Throws `CamError`, and then leaves the counter alone.
    [[nodiscard]] QByteArray open(const QByteArray& sealed);

private:
    os::Key key_;
    std::uint64_t counter_;
};

struct CamKeys {
    os::Key kS;      ///< of the host's proof
    os::Key kC;      ///< of the camera's proof
    os::Key c2s;     ///< seals the camera's frames
    os::Key s2c;     ///< seals the host's frames
    os::Key pairKey; ///< kept after a pairing, to salt every later handshake

    bool operator==(const CamKeys&) const = default;
};

namespace CamKeySchedule {

[[nodiscard]] QByteArray digest(const QByteArray& bytes);
[[nodiscard]] QByteArray labelled(std::string_view label, const QByteArray& bytes);

/// The transcript up to the host's keys, and up to its proof.
[[nodiscard]] QByteArray th1(const QByteArray& hello, const QByteArray& eS, const QByteArray& macPub);
[[nodiscard]] QByteArray th2(const QByteArray& th1, const QByteArray& sigS, const QByteArray& proofS);

/// Throws `CamError` when the other side's key is unusable.
[[nodiscard]] os::Key shared(const os::Key& privateKey, const QByteArray& publicKey);
[[nodiscard]] CamKeys derive(const os::Key& shared, const QByteArray& salt, const QByteArray& th1);
[[nodiscard]] QByteArray hmac(const os::Key& key, std::string_view label, const QByteArray& data);

/// What the host, the camera and a refusal sign.
[[nodiscard]] QByteArray signedS(const QByteArray& transcript);
[[nodiscard]] QByteArray signedC(const QByteArray& transcript);
[[nodiscard]] QByteArray signedErr(CamRefusal reason, const QByteArray& hello);

[[nodiscard]] bool verify(const QByteArray& publicKey, const QByteArray& sig, const QByteArray& msg);
/// In constant time.
[[nodiscard]] bool equal(const QByteArray& left, const QByteArray& right);

} // namespace CamKeySchedule

} // namespace zv
