#pragma once

/// The datagrams of the UDP leg, sealed with keys that both ends derive from the relay's ticket:
///
///     version 4 | ticket id | counter u64 | encrypted inner message | tag
///     inner message:  kind, bit 7 for a ride | [ride] | [delay report u16] | [time stamp u32] | body
///
/// This sealing ends at the relay. The frames inside the bodies are sealed end to end as well.

#include "engine/link/datagram_messages.h"
#include "engine/link/relay_lines.h"
#include "engine/seal/primitives.h"
#include "engine/seal/replay_window.h"
#include "engine/util/bytes.h"
#include "engine/util/clock.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zv {

inline constexpr std::size_t kMaxLegDatagramBytes = 1200;
/// The longest data message beside which a ride still fits.
inline constexpr std::size_t kMaxBodyWithRideBytes = 1148;

using LegDatagram = std::array<std::uint8_t, kMaxLegDatagramBytes>;

enum class LegRole { client = 1, relay = 2, directPerformer = 3, directProducer = 4 };

enum class LegKind : std::uint8_t {
    minus = 1,
    take = 2, ///< And the K/O stream.
    service = 3,
    ack = 4,
    reserved = 5,
    hello = 6, ///< Between an engine and the relay; all others go from engine to engine.
    probe = 7,
};

/// The first byte of a hello body; a nonce of 8 bytes follows.
enum LegHelloType : std::uint8_t { kLegHello = 1, kLegCheck = 2, kLegCheckAnswer = 3, kLegHelloAnswer = 4 };
inline constexpr std::size_t kLegHelloBytes = 9;

enum LegError : int {
    kLegBadArguments = -1,
    kLegNoKeys = -2,
    kLegNotLeg = -3,
    kLegOtherVersion = -4,
    kLegUnknownTicket = -5,
    kLegNotAuthentic = -6,
    kLegReplay = -7,
    kLegTooOld = -8,
    kLegMalformed = -9,
    kLegNoRoom = -10,
    kLegCounterExhausted = -11,
};

/// An inner message. A field that its kind does not carry is ignored when sealing.
struct LegMessage {
    LegKind kind{};
    ByteView ride;                         ///< Empty, or an acknowledgement beside data.
    std::uint16_t report = kNoDelayReport; ///< With a ride, and in an acknowledgement.
    std::optional<std::uint32_t> stamp;    ///< Of the live kinds.
    ByteView body;
};

/// An opened datagram; its views point into the caller's plaintext buffer.
struct zv_uw_rx : LegMessage {
    std::uint64_t counter = 0;
    bool by_previous_keys = false;
};

struct zv_uw_leg {
    struct ReceiveSlot {
        bool valid = false;
        SealKey key{};
        TicketId id{};
        ReplayWindow window;
    };

    bool ready = false;
    LegRole role{};
    SealKey send_key{};
    TicketId send_id{};
    std::uint64_t send_counter = 0;

    ReceiveSlot current;
    ReceiveSlot previous; ///< For datagrams that were under way when the keys changed.
    Ticks previous_expiry = 0;

    std::uint64_t opened = 0;
    std::uint64_t opened_previous = 0;
    std::array<std::uint64_t, 1 - kLegMalformed> rejected{}; ///< By the negated LegError.
};

/// Sets the keys of a role; the former receive key stays good for two seconds. -1 for an unknown role.
int zv_uw_leg_set(zv_uw_leg& leg, LegRole role, const TicketKey& key, const TicketId& send_id,
                  const TicketId& receive_id, Ticks now);
void zv_uw_leg_close(zv_uw_leg& leg);

/// Both answer 0 or a LegError. A rejected datagram changes no window.
int zv_uw_seal(zv_uw_leg& leg, const LegMessage& message, ByteSpan out, std::size_t& length);
int zv_uw_open(zv_uw_leg& leg, ByteView datagram, Ticks now, ByteSpan plain, zv_uw_rx& received);

[[nodiscard]] std::array<std::uint8_t, kLegHelloBytes> legHelloBody(LegHelloType type, std::uint64_t nonce);

} // namespace zv
