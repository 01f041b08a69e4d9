#pragma once

#include "ui/kit/design/zv_rgb.h"
#include "ui/kit/effects/eq_curve.h"

namespace zv {

enum class ZVEQField { freq, gain, q };

/// The state of the EQ editor, which outlasts its pop-over, and the edits that it makes.
class ZVEQModel {
public:
    ZVEQModel(SharedFxParameters shared, Live<double> rate = 48000)
        : parameters(std::move(shared)), sampleRate(std::move(rate)) {}

    [[nodiscard]] EQFilter filter(ZVEQBand band) const { return EQFilter::of(band, *parameters); }
    /// The band's point in the plot.
    [[nodiscard]] QPointF handle(ZVEQBand band) const;
    /// The band whose point is nearest to `point`, if that is within reach.
    [[nodiscard]] std::optional<ZVEQBand> bandAt(QPointF point) const;

    /// Moves the band's point as far as its ranges go. At the plot's left edge the low cut goes off.
    void moveHandle(ZVEQBand band, QPointF point);
    /// Moves one parameter by a fraction of its range. False when the band lacks it.
    bool nudge(ZVEQBand band, ZVEQField field, double fraction);
    /// Takes the band out of the sound.
    void flatten(ZVEQBand band);

    const SharedFxParameters parameters;
    const Live<double> sampleRate;
    const ZVEQAxes axes = {};
    Observable<ZVEQBand> selected{ZVEQBand::mid};
    Observable<std::optional<ZVEQField>> editing; ///< The selected band's field that is being typed.
    Observable<int> interacting;                  ///< Drags that are running.
    Observable<bool> showsAnalyzer{true};
};

/// Empty when the band lacks that parameter.
[[nodiscard]] QString keyOf(ZVEQBand band, ZVEQField field);
[[nodiscard]] QString nameOf(ZVEQBand band, const ZVEQStrings& strings);
[[nodiscard]] ZVRGB colorOf(ZVEQBand band);

} // namespace zv
