#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/meters/meter_reading.h"

#include <optional>

namespace zv {

/// A horizontal gain slider with a value box and, if asked, a meter under its track. It is set by
/// dragging in tenths of a decibel, by the arrow keys, and to 0 dB by a double click.
class ZVSettingsGainSlider : public View {
public:
    static constexpr int trackWidth = 240;
    static constexpr double step = 0.5; ///< Decibels, for the arrow keys and assistive technologies.

    struct Options {
        LiveText label;
        Binding<double> db;
        double lowest;  ///< At or below 0 dB.
        double highest; ///< At or above 0 dB, and above `lowest`.
        LiveText valueText;
        Live<std::optional<ZVStereoReading>> reading = {};
        bool showMeter = false;
    };

    explicit ZVSettingsGainSlider(const Options& options, QWidget* parent = nullptr);

    /// The part that takes the pointer and the keys.
    [[nodiscard]] View& track() const { return *track_; }

private:
    View* track_;
};

} // namespace zv
