#pragma once

/// Decides, turn by turn, whether live audio travels over the UDP leg or over TCP. It tells apart
/// three things that look alike from one side:
///
///  - UDP died while TCP works: live audio moves to TCP, and the verdict stands until a series of
///    background probes has been answered and the session is stopped. Each quick relapse doubles the series.
///  - Both went silent together, an air failure: live audio stays on UDP.
///  - TCP is stuck while UDP works: live audio moves to UDP at once, and the K/O stream follows.
///
/// It is a pure state machine, fed and polled by the UDP controller.

#include "engine/util/bytes.h"
#include "engine/util/clock.h"

#include <array>
#include <cstdint>

namespace zv {

/// What a poll asks for.
enum HybridAction : unsigned {
    kHybridPing = 0x01,
    kHybridAsk = 0x02, ///< Send a liveness question over TCP.
    kHybridToUdp = 0x04,
    kHybridToTcp = 0x08,
    kHybridTcpStuck = 0x10,        ///< Start the K/O stream over UDP.
    kHybridBecauseTcpStuck = 0x20, ///< With kHybridToUdp.
};

/// What has happened since the controller last cleared `zv_hyb::events`.
enum HybridEvent : unsigned {
    kHybridSeriesStarted = 0x01,
    kHybridSeriesDropped = 0x02,
    kHybridWaitingForStop = 0x04,
    kHybridRollback = 0x08,
    kHybridTcpToEnd = 0x10,
    kHybridMovedOnStall = 0x20,
    kHybridAirFailure = 0x40,
};

struct zv_hyb {
    static constexpr int kFinalStep = 5;        ///< Keeps live audio on TCP to the end of the connection.
    static constexpr unsigned kRetryProbes = 8; ///< The series after a remembered verdict.
    static constexpr double kBackgroundProbeMs = 5000;
    static constexpr double kRelapseMs = 60000;
    static constexpr double kTcpStuckMs = 2000;
    static constexpr std::size_t kAliveFrameBytes = 28;

    // Set by the controller.
    bool stopped = false;
    double srtt_ms = 0;

    Ticks start = 0;
    bool live_on_udp = false;
    unsigned events = 0;

    Ticks last_udp_ack = 0;
    Ticks last_probe = 0;
    bool probing = false;
    unsigned answered = 0; ///< Probes in a row.

    struct TcpArrivals {
        Ticks last = 0;
        Ticks fresh = 0; ///< The last one that ended a silence of both paths.
    };
    TcpArrivals tcp;
    TcpArrivals tcp_before; ///< As they stood before the last arrival.
    Ticks last_tcp_alive_question = 0;
    std::uint64_t tcp_pending = 0;
    Ticks tcp_pending_since = 0;
    bool tcp_stall_mark = false; ///< The controller clears it when TCP has drained.

    bool policy = false; ///< Verdicts and liveness questions are in use.
    int step = 0;
    bool verdict = false;
    bool retry = false; ///< The verdict is a remembered one.
    bool tcp_to_end = false;
    bool waiting_for_stop = false;
    Ticks series_start = 0;
    Ticks last_return = 0;
    double silence_ms = 0; ///< At the last move to TCP.

    /// Numbered questions over TCP, which the peer echoes. A relay that is still connected does not
    /// show that the peer can be reached; an echo does.
    struct Liveness {
        bool peerAnswers = false;
        bool firstQuestionDue = true;
        bool airFailureNoted = false;
        std::uint32_t lastQuestion = 0;
        std::uint32_t firstOfSilence = 0;
        std::uint32_t highestAnswered = 0;
        std::uint32_t highestFresh = 0;
        std::array<Ticks, 64> askedAt{};
        Ticks lastAskedAt = 0;
        Ticks silenceAnsweredAt = 0;
        Ticks peerAskedAt = 0;
        double lastRttMs = 0;
        double minRttMs = 0, previousMinRttMs = 0; ///< Of two ten-second windows; 0 for none.
        Ticks windowStart = 0;
    } liveness;

    struct Counters {
        std::uint64_t toUdp = 0, toTcp = 0, movesOnStall = 0, rollbacks = 0, airFailures = 0;
        std::uint64_t probes = 0, probesAnswered = 0, backgroundProbes = 0, tcpAliveQuestions = 0;
        std::uint64_t questionsSent = 0, questionsReceived = 0, answersReceived = 0;
        double largestRttMs = 0;
    } counters;
};

void zv_hyb_init(zv_hyb& hyb, Ticks now);

/// Switches the policy on, with the step remembered for this network or 0.
void zv_hyb_policy(zv_hyb& hyb, int remembered_step);

/// The UDP silence that counts as failure, the length of a series, and the slowest answer that is fresh.
[[nodiscard]] double zv_hyb_fail_ms(const zv_hyb& hyb);
[[nodiscard]] double zv_hyb_hold_ms(const zv_hyb& hyb);
[[nodiscard]] double zv_hyb_fresh_ms(const zv_hyb& hyb);

void zv_hyb_udp_ack(zv_hyb& hyb, Ticks now);
void zv_hyb_tcp_rx(zv_hyb& hyb, Ticks now);
void zv_hyb_tcp_pend(zv_hyb& hyb, std::uint64_t bytes, Ticks now);

/// Writes an ALIVE frame: the answer to question `echo`, or for 0 a question of our own.
std::size_t zv_hyb_alive_enc(zv_hyb& hyb, ByteSpan out, std::uint32_t echo, Ticks now);

/// Takes the payload of an ALIVE frame; answers the number to echo when it is a question, else 0.
std::uint32_t zv_hyb_alive_rx(zv_hyb& hyb, ByteView payload, Ticks now);

/// How far the path to the peer lags behind its best, in milliseconds.
[[nodiscard]] double zv_hyb_e2e_lag(const zv_hyb& hyb, Ticks now);

/// Whether to hold the backing track back: from a lag above the limit until it is below half of it.
[[nodiscard]] bool zv_hyb_live_hold(const zv_hyb& hyb, bool holding, Ticks now, double& lag_ms, double limit_ms);

/// Answers HybridAction bits.
unsigned zv_hyb_poll(zv_hyb& hyb, Ticks now);

} // namespace zv
