#pragma once

/// Runs the sealing handshake on each new connection, then seals every outgoing frame and opens every
/// incoming envelope until the connection ends. Without a room secret it is off and the link carries
/// plain frames. Network thread only.

#include "engine/link/connection.h"
#include "engine/link/seal_timing.h"
#include "engine/link/transport.h"
#include "engine/seal/handshake.h"
#include "engine/seal/sealed_session.h"
#include "engine/util/log.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

enum class SealingState { idle = 0, handshake = 1, sealed = 2 };

/// What the performer is shown.
enum class ShownSealing { off = 0, waiting = 1, sealed = 2, wrongKey = 3 };

/// The connection and the transport call back into the record, so it never moves.
struct zv_sealc {
    zv_sealc() = default;
    ~zv_sealc();
    zv_sealc(const zv_sealc&) = delete;
    zv_sealc& operator=(const zv_sealc&) = delete;

    bool on = false;
    SealRole role = SealRole::performer;
    SealingState state = SealingState::idle;
    int last_failure = 0; ///< Code of the last failed handshake; kSealNotAuthentic for a wrong room key.
    bool wrong_key = false;
    bool hybrid = false; ///< Datagrams also arrive over the UDP leg.
    zv_log* log = nullptr;

    SealKey room_secret{};
    zv_seal_hs handshake;
    zv_seal_sess session;
    zv_xc* connection = nullptr;
    Ticks handshake_start = 0;
    std::vector<std::uint8_t> plain; ///< Holds the frame opened last.

    zv_seal_sess previous; ///< Only the datagram receive key of the last connection.
    Ticks previous_expiry = 0;
    std::uint64_t previous_opened = 0;
    std::uint64_t previous_failed = 0;

    std::uint64_t sealed = 0; ///< On this connection.
    std::uint64_t seal_failed = 0;
    std::uint64_t drops_logged = 0;
    Ticks drops_logged_at = 0;

    struct Totals {
        std::uint64_t sessions = 0, handshakeFailures = 0;
        std::uint64_t sealed = 0, opened = 0;
        SealDrops drops;
    } totals;
    SealTiming seal_timing;
    SealTiming open_timing;
};

/// Starts afresh; sealing is on exactly when a room secret is given. The caller wipes its own copy.
void zv_sealc_init(zv_sealc& controller, SealRole role, const SealKey* room_secret, zv_log* log);

/// In hybrid mode late datagrams of the last connection still open for two seconds.
void zv_sealc_hyb(zv_sealc& controller, bool hybrid);

/// Makes the transport seal through this controller, or, when it is off, send plain frames.
/// The caller clears `tr.seal` before the controller goes away.
void zv_sealc_attach_tr(zv_sealc& controller, zv_tr& tr);

/// Ends the previous session and starts the handshake on a connection.
void zv_sealc_begin(zv_sealc& controller, zv_xc& xc, Ticks now);

/// Drives the handshake: 1 sealed (or off), 0 waiting, -1 failed with the reason in `message`.
int zv_sealc_step(zv_sealc& controller, zv_xc& xc, Ticks now, std::string& message);

int zv_sealc_seal(zv_sealc& controller, int channel, ByteView frame, ByteSpan out, std::size_t& length);

/// The connection's receive hook. The frame stays valid until the next call.
int zv_sealc_next(zv_sealc& controller, zv_buf& buffer, zv_frame& frame, std::size_t& consume);

/// Replaces the last `length` bytes of an output buffer, one short plain frame, by its envelope.
void zv_sealc_tail(zv_sealc& controller, zv_buf& out, std::size_t length);

/// Logs new receive drops. True when a frame failed to seal: the caller closes the connection.
[[nodiscard]] bool zv_sealc_poll(zv_sealc& controller, Ticks now);

/// Ends the session of the current connection and wipes its keys.
void zv_sealc_end(zv_sealc& controller);

/// Ends the session and logs the summary of the run.
void zv_sealc_report(zv_sealc& controller);

/// Ends the session and wipes every secret.
void zv_sealc_free(zv_sealc& controller);

void zv_sealc_wipe(void* memory, std::size_t length);

[[nodiscard]] ShownSealing zv_sealc_shown_state(const zv_sealc& controller);

/// The four-digit check code while it is shown, else -1.
[[nodiscard]] int zv_sealc_shown_code(const zv_sealc& controller);

} // namespace zv
