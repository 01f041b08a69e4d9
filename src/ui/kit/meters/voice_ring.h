#pragma once

#include "ui/kit/meters/live_meter_view.h"
#include "ui/kit/meters/voice_level.h"

namespace zv {

/// The rings around an avatar, in points. Radii are those of the lines' centres.
namespace ZVVoiceRingGeometry {

inline constexpr int box = 204;
inline constexpr double ringRadius = 77;
inline constexpr double ringWidth = 2;
inline constexpr double innerRadius = 83;
inline constexpr double innerWidth = 10;
inline constexpr double outerRadius = 89;
inline constexpr double outerWidth = 22;

/// The halos breathe between 92 % and 100 % of their size.
double haloScale(double level);

} // namespace ZVVoiceRingGeometry

/// A faint light ring at silence that turns copper and grows a halo with the voice.
void paintVoiceRing(QPainter& painter, QPointF center, double level);

/// The ring following a voice, in a square of `ZVVoiceRingGeometry::box`. Without a voice it is silent.
class ZVVoiceRingLayerView : public ZVLayerHostView {
public:
    explicit ZVVoiceRingLayerView(ZVVoiceLevel* voice, QWidget* parent = nullptr);

    void setVoice(ZVVoiceLevel* voice) { followSource(*this, voice_, voice); }
    void liveChanged() override;

protected:
    void paint(QPainter& painter) override { paintVoiceRing(painter, bounds().center(), level_); }

private:
    QPointer<ZVVoiceLevel> voice_;
    double level_ = 0;
};

} // namespace zv
