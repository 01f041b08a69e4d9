#pragma once

/// The capability and codec bits that HELLO and WELCOME exchange.

#include <array>
#include <cstdint>

namespace zv {

inline constexpr std::uint32_t ZV_CAP_BASE = 0x3;         ///< Every performer sets these two.
inline constexpr std::uint32_t ZV_CAP_METERS = 0x4;       ///< The producer wants the performer's meters.
inline constexpr std::uint32_t ZV_CAP_RESEND = 0x8;       ///< The performer answers RSREQ.
inline constexpr std::uint32_t ZV_CAP_BINV = 0x10;        ///< Inventories are offered, or wanted.
inline constexpr std::uint32_t ZV_CAP_RATE_MISS = 0x20;   ///< The performer cannot convert to the project rate.
inline constexpr std::uint32_t ZV_CAP_RATE_CONV = 0x40;   ///< The performer converts; see `kCardRateCodes`.
inline constexpr std::uint32_t ZV_CAP_SESSION_J = 0x200;  ///< The jitter allowance comes with WELCOME.
inline constexpr std::uint32_t ZV_CAP_BINV11 = 0x400;     ///< Inventory entries hold 11 conversions, not 10.
inline constexpr std::uint32_t ZV_CAP_T0 = 0x800;         ///< The session's first tag comes with WELCOME.
inline constexpr std::uint32_t ZV_CAP_BB = 0x1000;        ///< The blackbox runs, or the producer sends marks.
inline constexpr std::uint32_t ZV_CAP_KO = 0x2000;        ///< The K/O stream may be opened.
inline constexpr std::uint32_t ZV_CAP_T0_SWITCH = 0x4000; ///< A new session inside a connection anchors at its t0.
inline constexpr std::uint32_t ZV_CAP_EPOCH = 0x8000;     ///< A new epoch needs no new connection.

/// With `ZV_CAP_RATE_CONV`, two bits from this one hold the card's rate as an index into `kCardRateCodes`.
inline constexpr int kCardRateCodeShift = 7;
inline constexpr std::array<std::uint32_t, 4> kCardRateCodes = {44100, 48000, 88200, 96000};

inline constexpr std::uint32_t ZV_CODEC_BASE = 0x1;  ///< Every performer sets it.
inline constexpr std::uint32_t ZV_CODEC_CLICK = 0x2; ///< A click channel comes with the minus.
inline constexpr std::uint32_t ZV_CODEC_OPUS = 0x4;  ///< The minus may be packed with Opus.
inline constexpr std::uint32_t ZV_CODEC_LLC = 0x8;   ///< The take may be packed losslessly.
inline constexpr std::uint32_t ZV_CODEC_CKZ = 0x10;  ///< The click may come as dictionary blocks.
inline constexpr std::uint32_t ZV_CODEC_MONO = 0x20; ///< A mono take may travel as one channel.

} // namespace zv
