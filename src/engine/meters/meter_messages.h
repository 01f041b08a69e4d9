#pragma once

#include "engine/meters/meter_block.h"
#include "engine/util/clock.h"
#include "engine/wire/control_frame.h"

#include <cstdint>
#include <optional>

namespace zv {

/// Packs the readings into the CONTROL events that show the performer's meters to the producer, and paces them.
class MeterMessages {
public:
    /// The event "mt", at most 25 times a second.
    std::optional<zv_ctl_msg> meters(const MeterReadings& readings, Ticks now);
    /// Whether the event "mt" has been due for `seconds` or more. The first is due at once, and has waited enough.
    [[nodiscard]] bool metersWaited(Ticks now, double seconds) const;

    /// The event "sp": each fresh spectrum once, at most 20 a second, and only while the producer subscribes.
    std::optional<zv_ctl_msg> spectrum(const MeterReadings& readings, Ticks now);
    void subscribeToSpectrum(bool wanted);

private:
    struct Stream {
        Ticks lastSent = 0;
        std::uint32_t counter = 0;

        [[nodiscard]] bool isDue(Ticks now, double perSecond) const {
            return lastSent == 0 || ticksToSeconds(ticksSince(lastSent, now)) >= 1 / perSecond;
        }
    };

    Stream meters_;
    Stream spectrum_;
    bool spectrumWanted_ = false;
    std::int64_t spectrumSentTimeUs_ = 0;
};

} // namespace zv
