#include "os/crypto.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace zv::os {
namespace {

/// Runs before main. libsodium is correct without it, but this selects its fastest code for the processor.
[[maybe_unused]] const int kSodiumStarted = sodium_init();

/// Carrying on with a key or a ciphertext that was never written is worse than stopping.
void require(bool condition) noexcept {
    if (!condition) std::abort();
}

gnutls_datum_t datum(ByteView bytes) noexcept {
    return {const_cast<std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

/// The expanded form of an Ed25519 seed, wiped after use.
struct SigningKeyPair {
    explicit SigningKeyPair(KeyView seed) noexcept {
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
    }
    ~SigningKeyPair() { wipe(secretKey); }

    Key publicKey{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
};

} // namespace

Digest sha256(ByteView message) noexcept {
    Digest digest;
    crypto_hash_sha256(digest.data(), message.data(), message.size());
    return digest;
}

Sha256::Sha256() : state_(std::make_unique<crypto_hash_sha256_state>()) {
    crypto_hash_sha256_init(state_.get());
}

Sha256::~Sha256() = default;

void Sha256::update(ByteView piece) noexcept {
    crypto_hash_sha256_update(state_.get(), piece.data(), piece.size());
}

Digest Sha256::digest() const noexcept {
    crypto_hash_sha256_state finished = *state_;
    Digest digest;
    crypto_hash_sha256_final(&finished, digest.data());
    return digest;
}

Digest hmacSha256(ByteView key, ByteView message) noexcept {
    // An empty span may have no address, which libsodium does not accept for a key.
    static constexpr std::uint8_t kNoKey = 0;
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.empty() ? &kNoKey : key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, message.data(), message.size());
    Digest digest;
    crypto_auth_hmacsha256_final(&state, digest.data());
    wipe(&state, sizeof state);
    return digest;
}

Digest hkdfExtract(ByteView salt, ByteView inputKey) noexcept {
    return hmacSha256(salt, inputKey);
}

void hkdfExpand(ByteView pseudorandomKey, ByteView info, MutableByteView out) noexcept {
    const gnutls_datum_t keyDatum = datum(pseudorandomKey);
    const gnutls_datum_t infoDatum = datum(info);
    require(gnutls_hkdf_expand(GNUTLS_MAC_SHA256, &keyDatum, &infoDatum, out.data(), out.size()) == 0);
}

void hkdfSha256(ByteView salt, ByteView inputKey, ByteView info, MutableByteView out) noexcept {
    Digest pseudorandomKey = hkdfExtract(salt, inputKey);
    hkdfExpand(pseudorandomKey, info, out);
    wipe(pseudorandomKey);
}

void aeadSeal(KeyView key, NonceView nonce, ByteView associated, ByteView plain, MutableByteView out) noexcept {
    require(out.size() >= plain.size() + kTagBytes);
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), nullptr, plain.data(), plain.size(), associated.data(),
                                              associated.size(), nullptr, nonce.data(), key.data());
}

bool aeadOpen(KeyView key, NonceView nonce, ByteView associated, ByteView sealed, MutableByteView out) noexcept {
    if (sealed.size() < kTagBytes || out.size() < sealed.size() - kTagBytes) return false;
    return crypto_aead_chacha20poly1305_ietf_decrypt(out.data(), nullptr, nullptr, sealed.data(), sealed.size(),
                                                     associated.data(), associated.size(), nonce.data(),
                                                     key.data()) == 0;
}

Key x25519PublicKey(KeyView secretKey) noexcept {
    Key publicKey;
    crypto_scalarmult_base(publicKey.data(), secretKey.data());
    return publicKey;
}

std::optional<Key> x25519SharedSecret(KeyView secretKey, KeyView peerPublicKey) noexcept {
    std::optional<Key> secret = Key{};
    if (crypto_scalarmult(secret->data(), secretKey.data(), peerPublicKey.data()) != 0) secret.reset();
    return secret;
}

Key ed25519PublicKey(KeyView seed) noexcept {
    return SigningKeyPair(seed).publicKey;
}

Signature ed25519Sign(KeyView seed, ByteView message) noexcept {
    const SigningKeyPair pair(seed);
    Signature signature;
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), pair.secretKey.data());
    return signature;
}

bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) noexcept {
    return publicKey.size() == kKeyBytes && signature.size() == kSignatureBytes &&
           crypto_sign_verify_detached(signature.data(), message.data(), message.size(), publicKey.data()) == 0;
}

bool holdsCertificates(std::string_view pem) noexcept {
    const gnutls_datum_t text{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                              static_cast<unsigned>(pem.size())};
    gnutls_x509_crt_t* certificates = nullptr;
    unsigned count = 0;
    if (gnutls_x509_crt_list_import2(&certificates, &count, &text, GNUTLS_X509_FMT_PEM, 0) < 0) return false;
    for (unsigned i = 0; i < count; ++i) gnutls_x509_crt_deinit(certificates[i]);
    gnutls_free(static_cast<void*>(certificates));
    return count > 0;
}

void randomBytes(MutableByteView out) noexcept {
    if (!out.empty()) randombytes_buf(out.data(), out.size());
}

bool tryRandomBytes(MutableByteView out) noexcept {
    while (!out.empty()) {
        const ssize_t got = getrandom(out.data(), out.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out = out.subspan(static_cast<std::size_t>(got));
    }
    return true;
}

Key randomKey() noexcept {
    Key key;
    randomBytes(key);
    return key;
}

std::uint64_t randomU64() noexcept {
    std::uint64_t value = 0;
    randombytes_buf(&value, sizeof value);
    return value;
}

bool constantTimeEqual(ByteView left, ByteView right) noexcept {
    if (left.size() != right.size()) return false;
    return left.empty() || sodium_memcmp(left.data(), right.data(), left.size()) == 0;
}

void wipe(void* memory, std::size_t size) noexcept {
    if (size > 0) sodium_memzero(memory, size);
}

void wipe(MutableByteView bytes) noexcept {
    wipe(bytes.data(), bytes.size());
}

} // namespace zv::os
