#pragma once

/// A microphone for talking that is not the recording card. It may come and go; the recording never notices.

#include "engine/dsp/sample_ring.h"
#include "engine/util/log.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace zv {

struct zv_tkdev;

struct zv_tkdev_hal {
    /// The device with this UID exists and has that input channel.
    std::function<bool(const std::string& uid, int channel)> present;
    /// Starts a capture that calls `zv_tkdev_feed`, and gives its rate. Returns 0 on success.
    std::function<int(zv_tkdev& device, const std::string& uid, int channel, double& rate)> open;
    std::function<void()> close;
};

/// The real hooks; each table serves one device at a time.
[[nodiscard]] zv_tkdev_hal zv_tkdev_ca();

struct zv_tkdev_statistics {
    double rate = 0;
    std::uint64_t samplesFed = 0;
    std::uint64_t timesLost = 0;
    std::uint64_t timesBack = 0;
    std::uint64_t overflows = 0; ///< Samples that found the ring full.
    bool lost = false;
    int channel = 0;
    std::string uid;
};

struct zv_tkdev {
    /// Closes the device.
    ~zv_tkdev();

    SampleRing ring;
    zv_tkdev_hal hal;
    zv_log* log = nullptr;
    std::string uid;
    int channel = 0; ///< Counted from 1.
    bool open = false;
    double nextCheckSeconds = 0;

    std::atomic<double> rate{0};
    std::atomic<bool> lost{false};
    std::atomic<std::uint64_t> generation{0}; ///< Counts the successful opens.
    std::atomic<std::uint64_t> samplesFed{0};
    std::atomic<std::uint64_t> overflows{0};
    std::atomic<std::uint64_t> timesLost{0};
    std::atomic<std::uint64_t> timesBack{0};
};

/// Null without a UID, a channel or hooks. An absent device is returned as lost, and waited for.
/// Times are seconds on the engine's clock.
[[nodiscard]] std::unique_ptr<zv_tkdev> zv_tkdev_new(const std::string& uid, int channel, const zv_tkdev_hal& hal,
                                                     zv_log* log, double nowSeconds);
void zv_tkdev_free(std::unique_ptr<zv_tkdev>& device);

/// The capture's thread.
void zv_tkdev_feed(zv_tkdev& device, std::span<const float> samples) noexcept;

/// Talk thread. Looks for the device at most once a second, closes or reopens it, and returns whether it is lost.
bool zv_tkdev_check(zv_tkdev& device, double nowSeconds);

[[nodiscard]] bool zv_tkdev_lost(const zv_tkdev& device) noexcept;
[[nodiscard]] zv_log* zv_tkdev_log(const zv_tkdev& device) noexcept;
[[nodiscard]] zv_tkdev_statistics zv_tkdev_stats(const zv_tkdev& device);

} // namespace zv
