#include "ui/kit/meters/analyzer_layer.h"

#include "ui/kit/meters/meter_clock.h"

#include <algorithm>

namespace zv {

void paintSpectrum(QPainter& painter, QSizeF size, std::span<const double> levels, double alpha) {
    constexpr double kLineWidth = 1.5;
    if (!(alpha > 0)) return;
    const auto [fill, line] = ZVSpectrum::paths(levels, size, ZVSpectrum::centers());
    painter.fillPath(fill, ZVVantrell::knobTick.opacity(alpha * ZVSpectrum::fillAlpha).color());
    strokeLine(painter, line, ZVVantrell::knobTick.opacity(alpha * ZVSpectrum::lineAlpha), kLineWidth);
}

ZVAnalyzerLayer::ZVAnalyzerLayer(ZVSpectrumSource* source, QWidget* parent) : ZVLayerHostView(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    followSource(*this, source_, source);
}

ZVAnalyzerLayer::ZVAnalyzerLayer(std::vector<double> fixedLevels, QWidget* parent) : ZVAnalyzerLayer(nullptr, parent) {
    levels_ = std::move(fixedLevels);
    alpha_ = 1;
}

ZVAnalyzerLayer::~ZVAnalyzerLayer() {
    if (wanting_ && source_) source_->want(false);
}

void ZVAnalyzerLayer::liveChanged() {
    if (!source_ || !wanting_ || isStill() || isAnimating()) return;
    frames_ = source_->clock().every(ZVMeterClock::interval, [this] { showNextFrame(); });
}

void ZVAnalyzerLayer::paint(QPainter& painter) {
    paintSpectrum(painter, size(), levels_, alpha_);
}

void ZVAnalyzerLayer::showEvent(QShowEvent*) {
    if (!source_) return;
    wanting_ = true;
    source_->want(true);
    liveChanged();
}

void ZVAnalyzerLayer::hideEvent(QHideEvent*) {
    if (!std::exchange(wanting_, false)) return;
    frames_.cancel();
    alpha_ = 0;
    if (source_) source_->want(false);
}

void ZVAnalyzerLayer::showNextFrame() {
    const double now = source_ ? source_->now() : 0;
    const double alpha = source_ ? source_->alpha(now) : 0;
    if (alpha <= 0) {
        frames_.cancel();
        if (std::exchange(alpha_, 0) > 0) damage(rect());
        return;
    }
    const ZVSpectrumInterpolator::Levels levels = source_->levels(now);
    if (alpha == alpha_ && std::ranges::equal(levels, levels_)) return;
    levels_.assign(levels.begin(), levels.end());
    alpha_ = alpha;
    damage(rect());
}

} // namespace zv
