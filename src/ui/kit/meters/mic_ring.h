#pragma once

#include "ui/kit/design/control_laws.h"
#include "ui/kit/meters/live_meter_view.h"
#include "ui/kit/meters/meter_source.h"

#include <array>
#include <bitset>

namespace zv {

/// The arc of ticks around the microphone button, with a copper glow behind it. Both follow the peak.
class ZVMicRingLayerView : public ZVLayerHostView {
public:
    using Ticks = std::bitset<ZVMicRing::ticks>;

    explicit ZVMicRingLayerView(ZVMeterSource* source, QWidget* parent = nullptr);

    void setSource(ZVMeterSource* source) { followSource(*this, source_, source); }
    /// A muted ring is dark and has no glow.
    void setMuted(bool muted);
    void liveChanged() override;

    [[nodiscard]] const Ticks& litTicks() const { return shown_; }

protected:
    void paint(QPainter& painter) override;

private:
    void paintHalo(QPainter& painter) const;
    void paintTicks(QPainter& painter) const;
    /// The ticks as they are now, drawn once for each number of lit ones.
    [[nodiscard]] const QImage& tickArt(const QPainter& painter);
    /// From the tick that points straight up, around the origin, to tick `index` in the view.
    [[nodiscard]] QTransform placeOfTick(int index) const;

    QPointer<ZVMeterSource> source_;
    bool muted_ = false;
    Ticks shown_;
    double halo_ = 0;
    /// By the number of lit ticks, which light from the first on; for `artSize_` at `artScale_`.
    std::array<QImage, ZVMicRing::ticks + 1> tickArt_;
    QSize artSize_;
    double artScale_ = 0;
};

} // namespace zv
