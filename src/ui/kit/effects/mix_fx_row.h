#pragma once

#include "runtime/clock.h"
#include "ui/kit/design/view.h"
#include "ui/kit/effects/block_defaults.h"
#include "ui/kit/effects/mix_group.h"
#include "ui/kit/effects/mix_strings.h"

#include <optional>

namespace zv {

class ZVMixReduction;
class ZVSpectrumSource;

/// Reverb, delay, EQ and compressor side by side. Each block opens a pop-over with all its parameters.
class ZVMixFxRow : public View {
public:
    struct Options {
        Live<FxValues> values;               ///< A key that it lacks shows its factory value.
        ZVMixReduction* reduction = nullptr; ///< For the compressor's ring; has to outlive the row.
        Live<ZVMixStrings> strings;
        Live<int> knobSize = 44;
        Binding<std::optional<ZVMixGroup>> open;
        /// The controls of other keys are disabled. Without it every key is available.
        std::function<bool(const QString& key)> available = {};
        /// Called once for each block, for a small view in its corner that shows and hides itself (`shownWhen`).
        std::function<QWidget*(ZVMixGroup)> marker = {};
        ZVSpectrumSource* spectrum = nullptr; ///< Has to outlive the row.
        std::optional<ZVBlockDefaults> defaults = {};
        /// The host keeps "low" and "high" equal to their EQ gains.
        std::function<bool(const QString& key, double value)> write;
        Live<double> sampleRate = 48000; ///< Shapes the top of the EQ's curve.
        Clock* clock = &systemClock();
    };

    explicit ZVMixFxRow(const Options& options, QWidget* parent = nullptr);
};

} // namespace zv
