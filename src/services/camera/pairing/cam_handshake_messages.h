#pragma once

/// The messages of the pairing handshake, in their order: hello, reply, proof, final; or a refusal instead.

#include "services/camera/pairing/cam_crypto.h"

#include <exception>
#include <functional>
#include <variant>

namespace zv {

/// How a session came about: by a pairing code, or as a camera that was paired before.
enum class CamMode : std::uint8_t { pair = 1, known = 2 };

inline constexpr qsizetype kCamLargestHello = 256;
inline constexpr qsizetype kCamLargestHandshakeMessage = 512;

/// A device's name as it travels: whole characters, at most 64 bytes.
[[nodiscard]] QByteArray nameBytes(const QString& name);

struct CamHello {
    struct Flaw {
        CamRefusal reason;
        const char* text; ///< for the log, before the sender's address
    };

    CamMode mode = CamMode::pair;
    QByteArray pairID; ///< in pair mode only
    QByteArray ephemeralKey;
    QByteArray identityKey;

    [[nodiscard]] QByteArray encoded() const;
    [[nodiscard]] static std::variant<CamHello, Flaw> decode(const QByteArray& payload);
};

struct CamReply {
    QByteArray eS;
    QByteArray macPub;
    QByteArray sigS;
    QByteArray proofS;

    [[nodiscard]] QByteArray encoded() const;
    [[nodiscard]] static std::optional<CamReply> decode(const QByteArray& payload);
};

struct CamProof {
    QByteArray signature;
    QByteArray proof;
    QByteArray sealedName;

    [[nodiscard]] QByteArray encoded() const;
    [[nodiscard]] static std::optional<CamProof> decode(const QByteArray& payload);
};

struct CamWelcome {
    QByteArray sealedName;

    [[nodiscard]] QByteArray encoded() const;
    [[nodiscard]] static std::optional<CamWelcome> decode(const QByteArray& payload);
};

/// The host signs its refusal, so that a camera can tell it from noise by another device. A camera's is bare.
[[nodiscard]] QByteArray signedRefusal(CamRefusal reason, const QByteArray& hello, const CamIdentity& host);
[[nodiscard]] QByteArray cameraRefusal();

/// The rejection that `payload` stands for; none when it is no refusal.
[[nodiscard]] std::optional<CamError> refusal(const QByteArray& payload);

/// What a camera throws on `payload`: a `CamFinal` when the expected host signed it, another error when somebody
/// else refused, and null when it is no refusal.
[[nodiscard]] std::exception_ptr macRefusal(const QByteArray& payload, const QByteArray& hello,
                                            const std::function<bool(const QByteArray& key)>& expects);

} // namespace zv
