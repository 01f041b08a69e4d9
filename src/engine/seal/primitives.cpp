#include "engine/seal/primitives.h"

#include "engine/seal/labels.h"

namespace zv {
namespace {

constexpr std::uint32_t kCheckCodes = 10000;

os::Nonce nonceOf(std::uint64_t counter) {
    os::Nonce nonce{};
    ByteWriter(nonce).u32(0).u64(counter);
    return nonce;
}

} // namespace

void zv_seal_hkdf(std::string_view salt, ByteView input, std::string_view info, ByteSpan out) {
    os::hkdfSha256(asBytes(salt), input, asBytes(info), out);
}

int zv_seal_dh(SealKey& shared, const SealKey& private_key, os::KeyView peer_public_key) {
    auto result = os::x25519SharedSecret(private_key, peer_public_key);
    if (!result) return -1;
    shared = *result;
    os::wipe(*result);
    return 0;
}

void zv_seal_kdf(const SealKey& shared, const SealKey& room_secret, const os::Digest& transcript, zv_seal_keys& keys) {
    std::array<std::uint8_t, 2 * os::kKeyBytes> input{};
    ByteWriter(input).bytes(shared).bytes(room_secret);
    os::Digest master = os::hkdfExtract(transcript, input);

    os::hkdfExpand(master, asBytes(seal_labels::kPerformerKey), keys.performer_to_producer);
    os::hkdfExpand(master, asBytes(seal_labels::kProducerKey), keys.producer_to_performer);
    os::hkdfExpand(master, asBytes(seal_labels::kPerformerConfirm), keys.performer_confirmation);
    os::hkdfExpand(master, asBytes(seal_labels::kProducerConfirm), keys.producer_confirmation);

    std::array<std::uint8_t, sizeof(std::uint32_t)> code{};
    os::hkdfExpand(master, asBytes(seal_labels::kCode), code);
    keys.check_code = static_cast<std::uint16_t>(ByteReader(code).readBigEndian<std::uint32_t>() % kCheckCodes);

    os::wipe(input);
    os::wipe(master);
    os::wipe(code);
}

void zv_seal_aead(const SealKey& key, std::uint64_t counter, ByteView associated, ByteView plain, ByteSpan out) {
    os::aeadSeal(key, nonceOf(counter), associated, plain, out);
}

bool zv_seal_aead_open(const SealKey& key, std::uint64_t counter, ByteView associated, ByteView sealed, ByteSpan out) {
    return os::aeadOpen(key, nonceOf(counter), associated, sealed, out);
}

} // namespace zv
