#pragma once

#include "engine/link/connection.h"
#include "engine/link/sealing_controller.h"
#include "engine/link/transport.h"
#include "engine/udp/udp_controller.h"
#include "standins/producer/listener.h"
#include "standins/producer/options.h"

#include <functional>
#include <optional>
#include <string>

namespace zv::standin {

/// The producer's end of the link, on any of the engine's transports and sealed or not. It comes up again by
/// itself after every break. One thread at a time.
class PerformerLink {
public:
    struct Events {
        std::function<void()> up;
        std::function<void(const zv_frame&)> frame;
        std::function<void()> down;
    };

    /// The options must outlive it; their relay may change after a `close`.
    PerformerLink(const ProducerOptions& options, Events events);
    ~PerformerLink();

    /// Never waits.
    void step(bool reachable, bool rolling);
    void close();

    void send(TrafficClass trafficClass, ByteView frame, Ticks deadline = 0);
    /// Past the transport and the sealing, straight into the stream.
    void sendRaw(ByteView bytes);
    void allowKoStream(bool allowed) { transport_.ks_allowed = allowed; }

    [[nodiscard]] std::string address() const { return listener_ ? listener_->address() : options_.relay->address; }
    [[nodiscard]] int checkCode() const { return zv_sealc_shown_code(sealing_); }
    [[nodiscard]] bool liveOnUdp() const { return zv_xu_is_live(udp_); }

private:
    enum class Phase { unconnected, connecting, waitingOnRelay, handshake, linked };

    void connect(Ticks now);
    void greetRelay(Ticks now);
    void waitOnRelay(Ticks now);
    void onPeerReached(Ticks now);
    void shakeHands(Ticks now);
    void comeUp(Ticks now);
    void carryFrames(Ticks now);
    void deliver(const zv_frame& frame, Ticks now);

    const ProducerOptions& options_;
    Events events_;
    std::optional<Listener> listener_;
    Phase phase_ = Phase::unconnected;
    Ticks nextAttempt_ = 0;
    zv_tr transport_;
    zv_xc connection_;
    zv_sealc sealing_;
    zv_xu udp_;
};

} // namespace zv::standin
