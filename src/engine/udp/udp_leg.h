#pragma once

/// The engine's own UDP socket to the relay. It finds the relay port that answers (the port race),
/// keeps the binding alive, and carries the transport's live records and the K/O stream through a
/// paced datagram queue. Network thread only; functions answer 0, or -1 with errno set.

#include "engine/link/datagram_path.h"
#include "engine/link/rate_ladder.h"
#include "engine/udp/hybrid_policy.h"
#include "engine/udp/leg_wire.h"
#include "os/file_descriptor.h"

#include <netinet/in.h>

#include <array>

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace zv {

enum class RaceState { none, racing, chosen, failed };

/// Where the leg's socket is bound; empty texts and port 0 leave the choice to the system.
struct LegBinding {
    std::string address;
    std::uint16_t port = 0;
    std::string interface;
};

struct zv_udp final : DatagramPath {
    static constexpr unsigned kRaceMs = 3000;
    static constexpr unsigned kRaceRetrySeconds = 60;

    zv_udp() : DatagramPath(true) {}
    ~zv_udp() override { zv_uw_leg_close(keys); }

    os::FileDescriptor socket;
    zv_uw_leg keys;
    Ticks lastSend = 0;
    Ticks lastReceive = 0;
    Ticks lastAckHandedOver = 0;
    bool blocked = false; ///< The socket refused a send in this pass.

    bool live = false; ///< The transport's live classes flow into `sink`.
    zv_buf sink;
    zv_buf* tcpOut = nullptr;
    zv_buf* received = nullptr;

    struct Race {
        RaceState state = RaceState::none;
        std::vector<sockaddr_in> ports;
        std::size_t chosen = 0;
        Ticks start = 0;
        Ticks nextHello = 0; ///< Once a port is chosen, 0 unless a rebind has asked for one.
        Ticks retryAt = 0;
        unsigned round = 0;
        double durationMs = 0;
    } race;
    std::deque<std::uint64_t> helloNonces; ///< The latest, newest last.
    std::optional<std::uint64_t> checkNonce;

    bool ladderOn = false;
    zv_ladder ladder;

    struct Counters {
        std::uint64_t sent = 0, bytesSent = 0, wouldBlock = 0, sendErrors = 0, sealErrors = 0;
        std::uint64_t received = 0, bytesReceived = 0, rejected = 0, foreign = 0, receiveErrors = 0;
        std::uint64_t data = 0, acks = 0, probes = 0, hellos = 0, reserved = 0;
        std::uint64_t liveOn = 0, liveOff = 0, recordsMovedBack = 0;
        std::uint64_t races = 0, racesFailed = 0, raceHellos = 0, rebinds = 0, keepalives = 0;
        std::uint64_t checksAnswered = 0, hellosAnswered = 0, unknownAnswers = 0;
    } counters;

    /// The sealed pieces of one record, which go to the kernel together, in the order that they were sealed.
    struct Gathered {
        static constexpr std::size_t kDatagrams = 4;
        bool on = false;
        std::size_t count = 0;
        std::array<LegDatagram, kDatagrams> datagrams;
        std::array<std::size_t, kDatagrams> lengths{};
        std::array<std::size_t, kDatagrams> ports{};
    } gathered;

private:
    [[nodiscard]] bool canTransmit() const override { return !blocked; }
    void beginPieces() override;
    void endPieces() override;
    void transmit(ByteView message, TrafficClass recordClass, Ticks now) override;
    void recordSent(const SinkRecord& record, std::size_t datagrams, std::size_t messageBytes) override;
};

int zv_udp_open(zv_udp& leg, const LegBinding& binding = {});

/// Keeps the pace within the relay's limit, or for 0 within the default one; answers the limit used.
unsigned zv_udp_relay(zv_udp& leg, unsigned kbps);

/// Sets the keys and starts the race of the ticket's ports.
int zv_udp_ticket(zv_udp& leg, const std::string& relay_ip4, const zv_relay_ticket& ticket, Ticks now);

/// Moves to a new socket, with the same keys and queue. The old one stays when that fails.
int zv_udp_rebind(zv_udp& leg, const LegBinding& binding, Ticks now);

/// Binds the leg to the transport, with live on. Frames too long for a datagram go to `tcp_out`.
int zv_udp_attach(zv_udp& leg, zv_tr& tr, zv_buf& tcp_out, zv_buf& received);

void zv_udp_ladder(zv_udp& leg, bool on);

/// Switches live audio onto the leg or back. Answers how many unacknowledged datagrams it gave up.
unsigned zv_udp_live(zv_udp& leg, bool on, Ticks now);

/// Probes the path to the peer; false without a socket or keys.
bool zv_udp_ping(zv_udp& leg, Ticks now);

/// Polls the policy, does the leg's part, and answers the actions that are left to the controller.
unsigned zv_udp_hyb(zv_udp& leg, zv_hyb& policy, Ticks now);

/// One turn of sending and receiving; -1 when the socket is broken. `mayReceive` false says that the socket was
/// found to hold nothing this moment (a `ReadySet` of the round), which spares the read that would learn it.
int zv_udp_pump(zv_udp& leg, Ticks now, bool mayReceive = true);

/// Answers how many live datagrams and records it reported lost.
unsigned zv_udp_close(zv_udp& leg, Ticks now);

} // namespace zv
