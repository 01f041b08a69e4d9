#pragma once

#include <limits>
#include <optional>

namespace zv {

/// What a level meter shows, in decibels relative to full scale.
struct ZVMeterReading {
    static constexpr double floorDB = -120;
    static constexpr double ceilDB = 0;
    static const ZVMeterReading silent;

    /// A missing average or held level takes the peak's value.
    constexpr explicit ZVMeterReading(double peak, std::optional<double> rms = {}, std::optional<double> hold = {},
                                      bool clipped = false)
        : peakDB(peak), rmsDB(rms.value_or(peak)), holdDB(hold.value_or(peak)), clip(clipped) {}

    /// Every level within floorDB...ceilDB; one that is not a number becomes the floor.
    [[nodiscard]] ZVMeterReading sanitized() const;

    bool operator==(const ZVMeterReading&) const = default;

    double peakDB;
    double rmsDB;
    double holdDB; ///< The marker that lingers above the bar.
    bool clip;
};

inline constexpr ZVMeterReading ZVMeterReading::silent{-std::numeric_limits<double>::infinity()};

/// The readings of a stereo signal's two channels.
struct ZVStereoReading {
    static const ZVStereoReading silent;

    constexpr ZVStereoReading(ZVMeterReading leftChannel, ZVMeterReading rightChannel)
        : left(leftChannel), right(rightChannel) {}
    constexpr explicit ZVStereoReading(ZVMeterReading mono) : left(mono), right(mono) {}

    [[nodiscard]] constexpr bool clip() const { return left.clip || right.clip; }

    /// The channel with the higher peak; the left one on a tie.
    [[nodiscard]] constexpr const ZVMeterReading& louder() const { return left.peakDB >= right.peakDB ? left : right; }

    bool operator==(const ZVStereoReading&) const = default;

    ZVMeterReading left;
    ZVMeterReading right;
};

inline constexpr ZVStereoReading ZVStereoReading::silent{ZVMeterReading::silent};

} // namespace zv
