#pragma once

#include <array>
#include <cstdint>

namespace zv {

/// Bits of `zv_pc_snap::flags`.
namespace snap_flag {
enum Bit : std::uint32_t {
    inputSilent = 1,
    noMicrophone = 2,
    ioStalled = 4,
    littleDiskSpace = 8,
    blackboxError = 16,
    blackboxAtLimit = 32,
    muted = 64,
    belowFloor = 128,
    talkbackDevice = 256,
    stereoInput = 512,
};
}

/// Bits of `zv_pc_snap::weak_bits`.
namespace weak_reason {
enum Bit : int { linkLost = 1, producerTrouble = 2, thinMargin = 4, slowRoundTrip = 8, lateStatus = 16 };
}

/// Bits of `zv_pc_snap::agg_missing`: the devices of a pair that are no longer listed.
namespace agg_gone {
enum Bit : int { output = 1, input = 2 };
}

enum class zv_link_path { none, tcp, tls, quic, udpLive, udpStandby };
enum class zv_seal_state { off, waiting, sealed, mismatch };

/// The engine's state, as the network thread last saw it. A figure of -1 is not available.
struct zv_pc_snap {
    // The session.
    bool linked = false;          ///< A connection is up and carries frames.
    bool anchored = false;        ///< And the producer's WELCOME was taken on it.
    bool live = false;            ///< And the backing track has its place on the card.
    bool stat_no_welcome = false; ///< The producer is there, but has opened no session yet.
    bool peer_linked = false;     ///< From the producer's WELCOME until its BYE, across lost links.
    double state_s = 0;           ///< Since `anchored` last changed.
    std::uint64_t session = 0;
    std::uint32_t flags = 0; ///< `snap_flag` bits.

    // The link.
    zv_link_path path = zv_link_path::none;
    zv_seal_state seal_state = zv_seal_state::off;
    int seal_code = -1; ///< The four-digit check code while sealed.
    bool stall = false;
    bool weak = false;
    int weak_bits = 0;         ///< `weak_reason` bits.
    double margin_ms = -1;     ///< How much of the backing track is received and not yet played.
    double e_rtt = -1;         ///< Milliseconds, by our own pings.
    double link_rtt = -1;      ///< Milliseconds, as long as the producer's STAT frames arrive.
    double stat_delay_ms = -1; ///< How long the producer's last STAT travelled.
    double peer_x9_ms = -1;    ///< How long ours did, by the producer's measure.
    bool peer_x17_bits = false;
    std::uint64_t rx_bytes = 0;
    std::uint64_t tx_bytes = 0;

    // The take.
    std::uint64_t take_frames = 0;
    double take_q_ms = -1;       ///< What waits to be sent or acknowledged, as a length of plain audio.
    std::int64_t take_late = -1; ///< The producer's count of late frames.
    double mute_s = 0;           ///< The length of the running mute.
    std::uint64_t muted_frames = 0;
    std::int64_t rs_blocks = -1; ///< Blocks resent.
    std::int64_t concealed_packets = -1;

    // The card.
    std::uint64_t io_cycles = 0;
    std::uint32_t card_rate = 0;
    std::uint32_t card_buffer = 0;
    std::uint32_t session_rate = 0;   ///< 0 unless the engine converts.
    std::uint32_t rate_switching = 0; ///< The link waits until the application restarts the engine at this rate.
    std::uint32_t rate_refused = 0;   ///< The producer wants this rate, which cannot be served.
    bool agg_on = false;
    int agg_missing = 0; ///< `agg_gone` bits.
    double in_gain_db = 0;
    bool in_monitor = false;

    // The headphones.
    double mon_peak = 0; ///< Linear.
    double dim = 0;      ///< 0 to 1.
    double bpm = 0;

    // Talkback.
    std::uint64_t talk_tx = 0; ///< Samples at 48 kHz.
    std::uint64_t talk_rx = 0;
    double talk_x = 0; ///< The push-to-talk gate, 0 to 1.
    double talk_rms = 0;
    bool p_talking = false;
    double test_peak = 0;
    double talk_gain_db = 0;
    bool tkdev_on = false;
    bool tkdev_lost = false;
    std::array<double, 2> talk_dev_stats{}; ///< The talkback device's peak and RMS.

    // The blackbox.
    std::int64_t bb_used_mb = 0;
    std::int64_t bb_clearable_mb = 0;
    int bb_pending = -1;  ///< Takes that the producer has not confirmed.
    bool bb_away = false; ///< The picked folder is unavailable.
};

} // namespace zv
