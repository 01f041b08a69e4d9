#pragma once

#include "ui/kit/meters/live_meter_view.h"
#include "ui/kit/meters/spectrum_source.h"

#include <vector>

namespace zv {

/// Draws band levels as a soft filled curve with a thin line on top, across `size` from the origin.
void paintSpectrum(QPainter& painter, QSizeF size, std::span<const double> levels, double alpha);

/// The spectrum behind the equalizer's plot. It wants frames exactly while it is shown, and its timer
/// runs only while there is a curve.
class ZVAnalyzerLayer : public ZVLayerHostView {
public:
    /// Draws nothing without a source, nor in a still rendering.
    explicit ZVAnalyzerLayer(ZVSpectrumSource* source, QWidget* parent = nullptr);
    /// A still picture of `fixedLevels`, at full opacity.
    explicit ZVAnalyzerLayer(std::vector<double> fixedLevels, QWidget* parent = nullptr);
    ~ZVAnalyzerLayer() override;

    void liveChanged() override;
    [[nodiscard]] bool isAnimating() const { return frames_.isActive(); }

protected:
    void paint(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showNextFrame();

    QPointer<ZVSpectrumSource> source_;
    std::vector<double> levels_;
    double alpha_ = 0;
    bool wanting_ = false;
    Timer frames_;
};

} // namespace zv
