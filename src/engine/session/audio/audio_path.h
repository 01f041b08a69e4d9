#pragma once

#include "engine/device/aggregate.h"
#include "engine/dsp/rate_converter.h"
#include "engine/session/audio/card.h"
#include "engine/session/audio/real_card.h"
#include "engine/session/config.h"
#include "engine/session/core/session_format.h"

#include <atomic>
#include <memory>

namespace zv {
struct zv_perf;
}

namespace zv::audio {

/// Everything between the hardware and the session core: the card, the aggregate when input and output are two
/// devices, and the converter when the card cannot run at the project's rate.
class AudioPath {
public:
    /// The configuration must outlive it. Notes whether the configured device is there as the start begins.
    explicit AudioPath(const zv_pc_cfg& config);
    ~AudioPath();

    /// Returns a `start_code`. Everything below needs an open path. A device that was there when the path was made
    /// and is gone now is waited for, as a running card waits for one that is unplugged; one that never was is not.
    [[nodiscard]] int open();

    /// From here until `stop` the card drives the core. A device that goes before its audio flows is waited for
    /// as in `open`.
    [[nodiscard]] bool start(zv_perf& perf);
    void stop();

    [[nodiscard]] Card& card() const { return *card_; }
    [[nodiscard]] core::SessionFormat sessionFormat() const;
    [[nodiscard]] bool converts() const { return converter_ != nullptr; }
    /// What HELLO says about the conversion.
    [[nodiscard]] std::uint32_t conversionCaps() const;

    [[nodiscard]] bool usesAggregate() const { return aggregate_.open; }
    /// Any thread: the bits of `zv_agg_missing` as last seen.
    [[nodiscard]] int missingDevices() const { return missingDevices_; }
    /// Looks for the aggregate's devices and logs a change.
    void checkDevices();

private:
    [[nodiscard]] bool startCard(zv_perf& perf);
    [[nodiscard]] bool deviceWasUnplugged() const;
    /// Null when the caller gave up, or the device came back unfit.
    [[nodiscard]] std::unique_ptr<Card> openWhenBack(const DeviceChoice& choice) const;
    [[nodiscard]] bool joinInputDevice(DeviceChoice& choice);
    void raiseBufferForDriftCorrection(DeviceChoice& choice) const;
    [[nodiscard]] bool mayGoOnWithoutMicrophone() const;
    [[nodiscard]] bool makeConverter();

    const zv_pc_cfg& config_;
    zv_log* log_;
    /// Only a single real device is waited for; an aggregate is built of devices that are there.
    bool deviceWasThere_ = false;
    DeviceChoice choice_; ///< as the card was opened
    zv_agg aggregate_;
    std::atomic<int> missingDevices_{0};
    zv_rsx_ptr converter_;
    std::unique_ptr<Card> card_;
};

} // namespace zv::audio
