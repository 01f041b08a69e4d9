#pragma once

/// The key schedule and the cipher of end-to-end sealing.

#include "engine/util/bytes.h"
#include "os/crypto.h"

#include <cstdint>
#include <type_traits>

namespace zv {

using SealKey = os::Key;

/// Results of the sealing functions; 0 is success.
enum SealError : int {
    kSealBadArguments = -1,
    kSealWrongState = -2,
    kSealMalformed = -3,
    kSealNoRoom = -4,
    kSealNotAuthentic = -5,
    kSealReplay = -6,
    kSealTooOld = -7,
    kSealCounterExhausted = -8,
    kSealOtherVersion = -9,
    kSealGap = -10,
};

enum class SealRole : std::uint8_t { producer = 1, performer = 2 };

/// What a handshake agrees on.
struct zv_seal_keys {
    SealKey performer_to_producer{};
    SealKey producer_to_performer{};
    SealKey performer_confirmation{};
    SealKey producer_confirmation{};
    std::uint16_t check_code = 0; ///< 0 to 9999, for the two people to compare.
};

/// Zeroes a record that holds secrets, in a way that the optimiser cannot remove.
template <typename Record>
    requires std::is_trivially_copyable_v<Record>
void wipeRecord(Record& record) noexcept {
    os::wipe(&record, sizeof record);
}

/// HKDF-SHA256 with texts as salt and info.
void zv_seal_hkdf(std::string_view salt, ByteView input, std::string_view info, ByteSpan out);

/// X25519; -1 when the result is all zeros.
int zv_seal_dh(SealKey& shared, const SealKey& private_key, os::KeyView peer_public_key);

void zv_seal_kdf(const SealKey& shared, const SealKey& room_secret, const os::Digest& transcript, zv_seal_keys& keys);

/// ChaCha20-Poly1305 under the nonce of a counter. `out` may be the same memory as the input.
void zv_seal_aead(const SealKey& key, std::uint64_t counter, ByteView associated, ByteView plain, ByteSpan out);
[[nodiscard]] bool zv_seal_aead_open(const SealKey& key, std::uint64_t counter, ByteView associated, ByteView sealed,
                                     ByteSpan out);

} // namespace zv
