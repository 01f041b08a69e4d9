#pragma once

/// The keys and counters of one sealed connection, and the envelope in which every frame travels:
///
///     frame header (type 32) | counter u64 | encrypted: inner type u16, inner payload | tag
///
/// The header is the associated data and the counter the nonce. Each direction has three channels
/// with a key of their own: two streams, which accept only the next counter, and the datagrams.

#include "engine/seal/primitives.h"
#include "engine/seal/replay_window.h"
#include "engine/util/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zv {

inline constexpr int kChannelAny = -1;
inline constexpr int kChannelMain = 0;
inline constexpr int kChannelSecond = 1;
inline constexpr int kChannelDatagram = 2;
inline constexpr std::size_t kChannels = 3;

/// How much longer an envelope is than its frame.
inline constexpr std::size_t kSealOverhead = 26;

/// Envelopes that were refused.
struct SealDrops {
    std::uint64_t badTag = 0, replay = 0, tooOld = 0, notEnvelope = 0;

    [[nodiscard]] std::uint64_t total() const { return badTag + replay + tooOld + notEnvelope; }
};

struct zv_seal_sess {
    std::array<SealKey, kChannels> send_keys{};
    std::array<std::uint64_t, kChannels> send_counters{};
    std::array<SealKey, kChannels> receive_keys{};
    std::array<std::uint64_t, 2> next_receive{}; ///< Of the two streams.
    ReplayWindow window;                         ///< Of the datagrams.

    std::uint64_t opened = 0;
    std::array<std::uint64_t, kChannels> opened_on{};
    SealDrops drops;
    std::uint64_t gaps = 0;

    std::uint16_t check_code = 0;
    SealRole role{};
    bool active = false;
};

/// Derives the channel keys of one side and starts all counters at zero.
void zv_seal_install(zv_seal_sess& session, SealRole role, const zv_seal_keys& keys);

/// Writes the envelope of one whole frame into `out`, which must not overlap it. 0 or a SealError.
int zv_seal_frame(zv_seal_sess& session, int channel, ByteView frame, ByteSpan out, std::size_t& length);

/// Writes the frame inside one whole envelope into `out`. 0 or a SealError; a refusal changes
/// nothing but its counter.
int zv_seal_open(zv_seal_sess& session, int channel, ByteView envelope, ByteSpan out, std::size_t& length);

void zv_seal_close(zv_seal_sess& session);

} // namespace zv
