#include "ui/kit/meters/voice_ring.h"

#include "ui/kit/meters/meter_math.h"

#include <cmath>

namespace zv {

double ZVVoiceRingGeometry::haloScale(double level) {
    return 0.92 + 0.08 * meter_math::unit(level);
}

void paintVoiceRing(QPainter& painter, QPointF center, double level) {
    using namespace ZVVoiceRingGeometry;
    const auto ring = [&](double radius, double width, const ZVRGB& color) {
        if (color.a > 0) strokeLine(painter, Shape::circle(center, 2 * radius).path(), color, width);
    };
    const double voice = meter_math::unit(level);
    const double scale = haloScale(voice);
    ring(outerRadius * scale, outerWidth * scale, ZVPalette::copper.opacity(0.05 * voice));
    ring(innerRadius * scale, innerWidth * scale, ZVPalette::copper.opacity(0.10 * voice));
    ring(ringRadius, ringWidth, ZVPalette::text.opacity(0.18 * (1 - voice)));
    ring(ringRadius, ringWidth, ZVPalette::copper.opacity(0.55 * voice));
}

ZVVoiceRingLayerView::ZVVoiceRingLayerView(ZVVoiceLevel* voice, QWidget* parent) : ZVLayerHostView(parent) {
    setFixedSize(ZVVoiceRingGeometry::box, ZVVoiceRingGeometry::box);
    setVoice(voice);
}

void ZVVoiceRingLayerView::liveChanged() {
    constexpr double kSmallestChange = 0.005;
    const double level = voice_ ? voice_->level() : 0;
    if (std::abs(level - level_) < kSmallestChange) return;
    level_ = level;
    damage(rect());
}

} // namespace zv
