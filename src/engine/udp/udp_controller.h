#pragma once

/// Decides whether a relayed session gets a UDP leg, runs the leg beside the TLS connection, moves
/// live audio between the two as the hybrid policy says, and remembers networks that kill UDP.
/// No failure here ends the session: it only stays on TCP. Network thread only.

#include "engine/link/connection.h"
#include "engine/link/relay_lines.h"
#include "engine/link/sockets.h"
#include "engine/link/transport.h"
#include "engine/udp/address_watch.h"
#include "engine/udp/fault_drill.h"
#include "engine/udp/hybrid_policy.h"
#include "engine/udp/udp_leg.h"
#include "engine/udp/verdict_memory.h"
#include "engine/util/log.h"
#include "engine/wire/frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zv {

struct zv_xu {
    bool enabled = false;
    bool stopped = false; ///< The session is neither playing nor recording; the owner sets it each turn.
    zv_log* log = nullptr;
    std::string tag;
    std::string relay_host;

    Ticks caps_refused_at = 0; ///< When the relay refused to be asked for a ticket; 0 if not.
    Ticks lone_ok_at = 0;      ///< When its OK was first seen with no ticket behind it.
    zv_relay_ticket ticket;

    /// What exists while the leg is up.
    struct Run {
        zv_udp leg;
        zv_hyb policy;
        zv_xc* xc = nullptr;
        zv_tr* tr = nullptr;
        std::string networkKey;
        Ticks tcpReceivedAt = 0;
        Ticks firstChosenAt = 0;
        Ticks statisticsAt = 0;
        bool koOverUdp = false;

        std::uint64_t dataSeen = 0;
        Ticks dataAt = 0;
        double largestGapMs = 0;
        Ticks reboundAt = 0; ///< 0 once the gap after the rebind has been reported.
        double largestGapAfterRebindMs = 0;

        /// Whether the leg's socket and the address watch's have anything to read, asked once a step.
        ReadySet ready;
    };
    std::unique_ptr<Run> run;

    /// Holds the backing track back while the path lags; only a sender of that track sets a limit.
    struct LiveHold {
        double lagLimitMs = 0;
        bool holding = false;
        Ticks since = 0;
        unsigned count = 0;
        double totalSeconds = 0;
        double largestLagMs = 0;
    } hold;

    VerdictMemory verdicts;
    AddressWatch addresses;
    FaultDrill drill;

    struct Counters {
        unsigned capsRefusals = 0, tickets = 0, noTicket = 0, connections = 0;
        unsigned rebinds = 0, koStarts = 0, toUdp = 0, toTcp = 0, rollbacks = 0, airFailures = 0;
    } counters;
};

void zv_xu_init(zv_xu& xu, bool enabled, std::string_view relay, zv_log* log, std::string_view tag);

/// The session has moved to another relay.
void zv_xu_relay(zv_xu& xu, std::string_view relay);

/// Queues the relay hello, asking for a ticket when enabled.
void zv_xu_hello(zv_xu& xu, zv_buf& out, std::string_view token, char side, std::string_view via);

/// Reads the relay's answer with its ticket, and answers like zv_relay_ok.
int zv_xu_ok(zv_xu& xu, zv_xc& xc, std::string& error);

/// Starts the leg on a paired connection whose transport is attached; -1 when there will be none.
int zv_xu_up(zv_xu& xu, zv_xc& xc, zv_tr& tr, Ticks now);

void zv_xu_step(zv_xu& xu, Ticks now);

/// True when the frame was a liveness frame, which nobody else needs to see.
bool zv_xu_alive_rx(zv_xu& xu, FrameType type, ByteView payload, Ticks now);

/// 1 with the next frame that came over the leg of an unsealed link, else 0. On a sealed link these
/// frames come out of zv_net_next.
int zv_xu_next(zv_xu& xu, zv_xc& xc, zv_frame& frame, std::size_t& length);
void zv_xu_consume(zv_xc& xc, std::size_t length);

/// Whether live frames given to the leg wait to be sent or to be acknowledged.
[[nodiscard]] bool zv_xu_live_pending(const zv_xu& xu);
/// How many datagrams the leg has had acknowledged so far: it grows while the leg gets its frames through.
[[nodiscard]] std::uint64_t zv_xu_acknowledged(const zv_xu& xu);

/// Ends the leg, before its connection is closed. Unacknowledged live frames are reported lost.
void zv_xu_down(zv_xu& xu, Ticks now);

void zv_xu_report(const zv_xu& xu);
void zv_xu_free(zv_xu& xu);

[[nodiscard]] bool zv_xu_is_up(const zv_xu& xu);

/// Whether live audio runs on the leg.
[[nodiscard]] bool zv_xu_is_live(const zv_xu& xu);

/// When the leg last received a datagram; 0 when it is down or has received none.
[[nodiscard]] Ticks zv_xu_last_rx(const zv_xu& xu);

} // namespace zv
