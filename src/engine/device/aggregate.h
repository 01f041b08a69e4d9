#pragma once

/// Joins the device that the performer listens on and the one that they sing into, so that one stream serves both.
/// The input is the clock, which keeps the take bit-exact; only what is heard is corrected for drift.

#include "engine/device/audio_card.h"
#include "engine/util/log.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct zv_agg_dev {
    std::string uid;
    std::string name;
    int in_ch = 0;
    int out_ch = 0;
    bool is_agg = false;
    std::uint32_t clock = 0; ///< Devices that share a clock have the same number here; 0 when unknown.
};

struct zv_agg_desc {
    struct Sub {
        std::string uid;
        bool drift = false;
    };

    std::string uid;
    std::string name;
    std::string main_uid;   ///< The clock.
    std::array<Sub, 2> sub; ///< In the order of the aggregate's channels.
    int nsub = 0;
    bool priv = false;
};

/// `create` and `destroy` return 0 on success.
struct zv_agg_hal {
    std::function<std::vector<zv_agg_dev>()> list;
    std::function<int(const zv_agg_desc&, zv_log*)> create;
    std::function<int(const std::string& uid, zv_log*)> destroy;
    /// Waits between looks at the list; empty for real time.
    std::function<void(double milliseconds)> pause;
};

/// The real hooks. An aggregate exists only in this process, as the one node that is linked to both devices.
[[nodiscard]] zv_agg_hal zv_agg_hal_ca();

/// The devices that a real aggregate is made of, in channel order.
[[nodiscard]] std::vector<AudioDeviceId> zv_agg_ca_subs(AudioDeviceId aggregate);

struct zv_agg {
    zv_agg_hal hal;
    zv_log* log = nullptr;
    std::string uid;
    std::string outputUid;
    std::string inputUid;
    std::string outputName;
    std::string inputName;
    int inputShift = 0; ///< The output device's own inputs, which come first.
    int inputCount = 0;
    int outputCount = 0;
    ChannelPair out_ch{}; ///< The requested channels, as the aggregate numbers them.
    ChannelPair in_ch{};
    bool open = false;
};

/// Results of `zv_agg_open`; the two "missing" ones are also the bits of `zv_agg_missing`.
enum AggregateResult : int { kAggOk = 0, kAggOutputMissing = 1, kAggInputMissing = 2, kAggFailed = 3 };

/// `output` and `input` are UIDs or names.
int zv_agg_open(zv_agg& aggregate, const zv_agg_hal& hal, std::string_view output, std::string_view input,
                ChannelPair outputs, ChannelPair inputs, zv_log* log);
/// Any number of times.
void zv_agg_close(zv_agg& aggregate);
/// Which devices are no longer listed. Also on the blackbox thread.
[[nodiscard]] int zv_agg_missing(const zv_agg& aggregate);

/// 1 for yes, 0 for no, -1 when either device is not listed.
[[nodiscard]] int zv_agg_same(const zv_agg_hal& hal, std::string_view output, std::string_view input);
[[nodiscard]] int zv_agg_same_clock(const zv_agg_hal& hal, std::string_view output, std::string_view input);

/// Removes the aggregates of our processes that have died. Returns how many.
int zv_agg_sweep(const zv_agg_hal& hal, zv_log* log);

/// The process that made one of our aggregates; -1 for any other UID.
[[nodiscard]] int zv_agg_uid_pid(std::string_view uid);
[[nodiscard]] bool zv_agg_pid_alive(int pid);

[[nodiscard]] zv_agg_desc zv_agg_desc_make(const std::string& outputUid, const std::string& inputUid, int pid,
                                           unsigned sequence);

/// Drift correction crackles on buffers below 256 frames.
[[nodiscard]] std::uint32_t zv_agg_buf_pick(std::uint32_t requestedFrames);

/// The calibration key of a pair.
[[nodiscard]] std::string zv_agg_pair_key(const std::string& outputUid, const std::string& inputUid);

} // namespace zv
