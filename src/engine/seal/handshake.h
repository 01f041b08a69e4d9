#pragma once

/// The four-message X25519 handshake, authenticated by the room secret:
///
///     performer  M1 commit   hash of its public key
///     producer   M2 hello    its public key, and proof that it knows the room secret
///     performer  M3 reveal   its public key, and its confirmation
///     producer   M4 confirm  its confirmation
///
/// The performer commits before it sees the producer's key, so neither side can steer the check code.

#include "engine/seal/primitives.h"
#include "engine/seal/sealed_session.h"
#include "engine/util/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zv {

inline constexpr std::size_t kHandshakeShortBytes = 36;
inline constexpr std::size_t kHandshakeLongBytes = 68;

enum class HandshakeState : std::uint8_t {
    idle,
    readyToCommit,
    awaitingHello,
    awaitingConfirm,
    awaitingCommit,
    awaitingReveal,
    finished,
    failed,
};

/// Wiped whenever the handshake ends, either way.
struct zv_seal_hs {
    HandshakeState state = HandshakeState::idle;
    SealRole role{};
    SealKey room_secret{};
    SealKey auth_key{};
    SealKey private_key{};
    SealKey public_key{};
    std::array<std::uint8_t, kHandshakeShortBytes> commit{}; ///< M1.
    std::array<std::uint8_t, kHandshakeLongBytes> hello{};   ///< M2.
    zv_seal_keys keys;
};

/// Starts with a fresh ephemeral key; -1 for an unknown role.
int zv_seal_hs_start(zv_seal_hs& hs, SealRole role, const SealKey& room_secret);
int zv_seal_hs_start_det(zv_seal_hs& hs, SealRole role, const SealKey& room_secret, const SealKey& private_key);

/// One step, with the peer's message or with none. Answers 1 to go on, 0 when the session is
/// installed, or a SealError. After 1 and 0, `length` bytes of `out` are to be sent.
int zv_seal_hs_step(zv_seal_hs& hs, std::optional<ByteView> message, ByteSpan out, std::size_t& length,
                    zv_seal_sess& session);

void zv_seal_hs_abort(zv_seal_hs& hs);

} // namespace zv
