#pragma once

/// How the application configures the engine, once, and each session that it attaches later.
/// An empty text means "none". The engine copies both records.

#include "engine/device/aggregate.h"
#include "engine/device/talk_callbacks.h"
#include "engine/device/talkback_device.h"
#include "engine/host/peer_services.h"
#include "engine/util/log.h"
#include "os/crypto.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zv {

/// The link to one producer.
struct zv_pc_sess {
    /// "host:port" of the producer's engine, or of the relay.
    std::string connect;
    /// With a token the link goes through a relay node, where this engine plays role B.
    std::optional<std::string> relay_token;
    std::string relay_via;    ///< The node to be joined with.
    std::string relay_ca;     ///< A root certificate to trust for the relay, in place of the system's.
    bool relay_plain = false; ///< Plain TCP to the relay, whatever `transport` says.
    int transport = 0;        ///< As `zv_xt_parse` gives it; 0 is automatic.
    bool relay_ru = false;    ///< The node lies in the restricted region.
    /// With a room key every frame is sealed end to end. It is read only during the call that takes this record.
    const os::Key* room_secret = nullptr;

    TalkPull talk_pull;
    TalkPush talk_push;
};

/// The fields of the session describe the one to start with; without `connect` the engine only monitors.
/// Sizes in GB are decimal.
struct zv_pc_cfg : zv_pc_sess {
    zv_log* log = nullptr; ///< Must outlive the engine.

    // The link.
    int net = 0;               ///< As `zv_net_mode_parse` gives it; 0 is automatic.
    double relay_wait_s = 120; ///< How long to wait on the relay for the producer; 0 or less is for ever.
    double conn_to_s = 3;      ///< The limit of one connection attempt.
    double net_to_s = 10;      ///< Silence after which the link counts as broken.
    double lan_wait_s = 120;   ///< How long to watch for access to the local network.
    double wifi_rtt_ms = 500;  ///< A round trip above this puts the Wi-Fi state into the log.
    std::optional<zv_aw_src> aw_src;
    double aw_period_s = 0; ///< 0 is the watcher's default.
    bool test_lan_deny = false;

    // The card.
    std::string device;    ///< UID or name. Required unless `sim`.
    std::string in_device; ///< A separate input device, joined with `device`.
    std::optional<zv_agg_hal> agg_hal;
    std::array<int, 2> out_ch{1, 2};
    std::array<int, 2> in_ch{1, 0}; ///< A second channel of 0 means mono.
    std::uint32_t buf_frames = 0;   ///< 16 to 4,096; 0 keeps the device's.
    double set_rate = 0;            ///< The project's rate; 0 keeps the card's.
    bool have_C = false;            ///< Use `C` and not the calibration file.
    std::int32_t C = 0;             ///< The card's round-trip offset in frames.
    double mic_wait_s = 120;
    /// Once set, from any thread, a start that waits for its device to come back gives up with code 2.
    const std::atomic<bool>* give_up = nullptr;
    /// A drill: runs on the starting thread once the device has been looked for, just before the card opens.
    std::function<void()> test_before_card;
    bool allow_silent_input = false; ///< Start even without access to the microphone.
    double silent_s = 2;             ///< Digital silence after which the input is reported as silent.

    // The simulated card: no hardware, and its input is what it played.
    bool sim = false;
    std::uint32_t sim_sr = 48000;
    std::uint32_t sim_buf = 256;
    double sim_voice = 0;  ///< The amplitude of a test voice in its input.
    bool sim_in24 = false; ///< Its input is rounded to 24 bits.
    std::string sim_rates; ///< The rates that it supports, with commas between; empty for the usual four.
    /// Its current rate, shared with the caller and outliving the engine. Without it `set_rate` is not used.
    std::atomic<std::uint32_t>* sim_card_sr = nullptr;

    // What the performer hears. None of this touches the take.
    double jitter_ms = 100; ///< J, unless the producer names one.
    bool mem = true;        ///< Fill gaps of the backing track from earlier passes.
    bool minus_pcm = false; ///< Do not offer Opus for the backing track.
    double in_gain_db = 0;
    bool in_monitor_off = false;
    std::string init_params; ///< Lines of `name=value`, optionally with `@producer` or `@performer`.
    bool meters = true;
    std::string meters_path; ///< A file in which other processes find the meters.

    // Talkback.
    bool talk_test = false;  ///< Without talk callbacks: a test tone in, a peak meter out.
    std::string talk_device; ///< A separate talkback microphone.
    int talk_ch = 0;
    std::optional<zv_tkdev_hal> talk_hal;
    double talk_gain_db = 0;

    // The blackbox.
    std::string bb_dir;       ///< Its folder; when empty, `bb_pick_dir` or the default one.
    std::string bb_pick_dir;  ///< The folder that the user picked, which may be unavailable now.
    std::string bb_prev_dirs; ///< Folders picked earlier, one a line.
    double bb_min_free_gb = 2;
    bool bb_low_disk_ok = false; ///< Start even with less than that free.
    double bb_limit_gb = -1;     ///< Below 0 the limit is automatic.
    double bb_seg_min = 10;      ///< The longest segment in minutes; 0 is no limit.
    double bb_ring_gb = 2;       ///< How much of what lies outside takes is kept.
    double bb_take_days = 30;
    double bb_orphan_days = 7;
    bool bb_floor_off = false;
    bool bb_trim_off = false;
    bool bi_off = false; ///< No inventory.
    bool rs_off = false; ///< No resend.
    double rs_rate = 0;  ///< The resend pace as a multiple of the live rate; 0 means 1, below 0 no limit.
};

inline zv_pc_cfg& zv_pc_cfg_default(zv_pc_cfg& config) {
    return config = {};
}

} // namespace zv
