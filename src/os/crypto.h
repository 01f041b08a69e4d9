#pragma once

/// The cryptographic primitives that sealing, sign-in and updates share. Any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "os/bytes.h"

struct crypto_hash_sha256_state;

namespace zv::os {

inline constexpr std::size_t kDigestBytes = 32;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kSignatureBytes = 64;

using Digest = std::array<std::uint8_t, kDigestBytes>;
using Key = std::array<std::uint8_t, kKeyBytes>;
using Nonce = std::array<std::uint8_t, kNonceBytes>;
using Signature = std::array<std::uint8_t, kSignatureBytes>;
using KeyView = std::span<const std::uint8_t, kKeyBytes>;
using NonceView = std::span<const std::uint8_t, kNonceBytes>;

// Hashing and key derivation

[[nodiscard]] Digest sha256(ByteView message) noexcept;

/// SHA-256 of a message that arrives in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();

    void update(ByteView piece) noexcept;
    /// The digest of everything so far; more pieces may follow.
    [[nodiscard]] Digest digest() const noexcept;

private:
    std::unique_ptr<crypto_hash_sha256_state> state_;
};

/// The key may have any length.
[[nodiscard]] Digest hmacSha256(ByteView key, ByteView message) noexcept;

/// HKDF-SHA256 (RFC 5869), whole and in its two steps. Asking for more than 8,160 bytes aborts.
void hkdfSha256(ByteView salt, ByteView inputKey, ByteView info, MutableByteView out) noexcept;
[[nodiscard]] Digest hkdfExtract(ByteView salt, ByteView inputKey) noexcept;
void hkdfExpand(ByteView pseudorandomKey, ByteView info, MutableByteView out) noexcept;

// ChaCha20-Poly1305 (RFC 8439). Input and output may start at the same address.

/// Writes the ciphertext and then the tag: `plain.size() + kTagBytes` bytes. Too small an `out` aborts.
void aeadSeal(KeyView key, NonceView nonce, ByteView associated, ByteView plain, MutableByteView out) noexcept;

/// Writes `sealed.size() - kTagBytes` bytes. False when forged, shorter than a tag, or too long for `out`.
[[nodiscard]] bool aeadOpen(KeyView key, NonceView nonce, ByteView associated, ByteView sealed,
                            MutableByteView out) noexcept;

// X25519 (RFC 7748)

[[nodiscard]] Key x25519PublicKey(KeyView secretKey) noexcept;

/// Nothing when the peer's key has low order, which would make the secret all zeros.
[[nodiscard]] std::optional<Key> x25519SharedSecret(KeyView secretKey, KeyView peerPublicKey) noexcept;

// X.509

/// Whether PEM text holds certificates that all parse, at least one. It needs no application object, as a check of
/// the configuration before one exists does.
[[nodiscard]] bool holdsCertificates(std::string_view pem) noexcept;

// Ed25519 (RFC 8032). The private key is the 32-byte seed.

[[nodiscard]] Key ed25519PublicKey(KeyView seed) noexcept;
[[nodiscard]] Signature ed25519Sign(KeyView seed, ByteView message) noexcept;

/// A key or a signature of the wrong length verifies nothing.
[[nodiscard]] bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) noexcept;

// Secrets

/// From the system's generator; fit for keys. A generator that fails aborts.
void randomBytes(MutableByteView out) noexcept;
/// From the kernel's generator, for a caller that can do without: false, and `out` is not to be used, when it
/// failed.
[[nodiscard]] bool tryRandomBytes(MutableByteView out) noexcept;
[[nodiscard]] Key randomKey() noexcept;
[[nodiscard]] std::uint64_t randomU64() noexcept;

/// Takes the same time wherever two texts of one length differ.
[[nodiscard]] bool constantTimeEqual(ByteView left, ByteView right) noexcept;

/// Zeroes memory in a way that the optimiser cannot remove.
void wipe(void* memory, std::size_t size) noexcept;
void wipe(MutableByteView bytes) noexcept;

} // namespace zv::os
