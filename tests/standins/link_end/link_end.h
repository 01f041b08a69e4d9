#pragma once

#include "engine/link/connect.h"
#include "engine/link/sealing_controller.h"
#include "engine/link/transport.h"
#include "engine/udp/udp_controller.h"
#include "os/file_descriptor.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zv::standin {

/// One end of an engine link, below the session: the producer's unless told otherwise. It listens for
/// a direct connection or meets its peer at a relay, seals, runs the UDP leg and the K/O stream, and
/// starts over when the link breaks. One thread pumps it; only `status` is for others.
class LinkEnd {
public:
    struct Options {
        /// Without a relay it listens here; port 0 takes a free one.
        std::string listenAddress = "127.0.0.1";
        std::uint16_t listenPort = 0;

        std::string relay; ///< host:port
        std::string token;
        std::string caFile;
        int transport = ZV_XT_AUTO;

        std::optional<SealKey> roomKey;
        SealRole role = SealRole::producer;
        zv_log* log = nullptr;
    };

    struct Handlers {
        std::function<void()> onLinked;
        std::function<void(const zv_frame&)> onFrame;
        std::function<void()> onLost;
        /// A frame of ours was dropped for being late, or was given up by a datagram path.
        DropHook onDropped;
    };

    struct Status {
        bool linked = false;
        unsigned links = 0; ///< How often the link has come up.
        ConnectionKind kind = ConnectionKind::closed;
        int checkCode = -1;
        bool liveOnUdp = false;
        std::uint64_t framesOverKoStream = 0;
        std::uint64_t refusedEnvelopes = 0;
        std::uint64_t refusedDatagrams = 0;
        std::string failure; ///< Why the last attempt or link ended.
    };

    LinkEnd(Options options, Handlers handlers);
    ~LinkEnd();

    /// One round of everything; waits at most `waitMs` for input. The handlers run inside it.
    void pump(int waitMs = 2);

    /// As zv_tr_send; -1 while not linked.
    int send(TrafficClass trafficClass, ByteView frame, Ticks deadline = 0);

    /// Breaks the link in the next round, after what has been sent.
    void cut() { cutRequested_ = true; }

    /// Whether the session plays or records; live audio returns to UDP only while it does not.
    void setRolling(bool rolling) { udp_.stopped = !rolling; }

    [[nodiscard]] bool isLinked() const { return state_ == State::linked; }
    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] zv_tr& transport() { return transport_; }
    /// For tests that put broken bytes on the wire.
    [[nodiscard]] zv_xc& connection() { return connection_; }

    [[nodiscard]] Status status() const;

private:
    enum class State { idle, connecting, awaitingPair, handshaking, linked };

    void advance(Ticks now, bool broken);
    void acceptCaller(Ticks now);
    void connect();
    void stepConnect(Ticks now);
    void awaitPair(Ticks now, bool broken);
    void beginHandshake(Ticks now);
    void stepHandshake(Ticks now, bool broken);
    void runLink(Ticks now, bool broken);
    bool receive(Ticks now);
    bool dispatch(const zv_frame& frame, Ticks now);
    void drop(std::string reason);
    void publishStatus();

    Options options_;
    Handlers handlers_;
    os::FileDescriptor listener_;
    zv_xc connection_;
    zv_tr transport_;
    zv_sealc sealing_;
    zv_xu udp_;
    State state_ = State::idle;
    Ticks nextAttempt_ = 0;
    bool cutRequested_ = false;

    mutable std::mutex statusMutex_;
    Status status_;
};

} // namespace zv::standin
