#pragma once

#include "engine/link/connection.h"
#include "engine/link/sealing_controller.h"
#include "engine/link/stall_watch.h"
#include "engine/session/network/dialer.h"
#include "engine/session/network/rate_follower.h"
#include "engine/session/network/session_desk.h"
#include "engine/session/network/snapshot_board.h"
#include "engine/udp/udp_controller.h"

#include <optional>
#include <string>

namespace zv {
struct zv_perf;
}

namespace zv::network {

/// The link of one attached session, through all its connections: connect, wait on the relay for the producer,
/// shake hands, carry frames for the session core until something breaks, and begin again. Network thread.
class SessionLink {
public:
    SessionLink(zv_pc& engine, SessionOrder order);

    /// One round, begun at `now`; it waits up to 2 ms for the network.
    void step(Ticks now);

    /// Says BYE to a connected producer and closes. Returns whether there was one.
    bool end();

    [[nodiscard]] LinkReport report() const;

private:
    enum class Phase { unconnected, connecting, waitingOnRelay, handshake, linked };

    /// Why a link must close, in the words of the log; nothing while it is well.
    using Fault = std::optional<const char*>;

    // Towards a link.
    void advance(Ticks now);
    void onConnected(Ticks now);
    void waitOnRelay(Ticks now);
    void giveUpOnRelay(const std::string& reason, bool refused, Ticks now);
    void onPeerReached(Ticks now);
    void shakeHands(Ticks now);
    void handToCore(Ticks now);

    // On a link.
    void carryFrames();
    [[nodiscard]] Fault receiveFrames(Ticks now);
    [[nodiscard]] bool deliver(const zv_frame& frame, Ticks now);
    [[nodiscard]] Fault watchForStall(Ticks now);
    [[nodiscard]] zv_link_path path() const;

    // Away from it.
    void moveTo(Destination destination, Ticks now);
    void close(const char* reason, Ticks now);
    void scheduleAfterRejection(Ticks now);
    void letLastDatagramsArrive();
    void handOnQueuedFrames(Ticks deadline);
    void sayBye();

    zv_pc& engine_;
    zv_perf& perf_;
    zv_log* log_;
    SessionOrder order_;
    Dialer dialer_;
    RateFollower rates_;
    Phase phase_ = Phase::unconnected;

    zv_xc connection_;
    zv_sealc sealing_;
    zv_xu udp_;
    zv_stall_watch stall_;

    Ticks waitingSince_ = 0;
    // A peer that fails the same way again and again is logged once.
    std::string relayState_;
    std::string handshakeFailure_;
};

} // namespace zv::network
