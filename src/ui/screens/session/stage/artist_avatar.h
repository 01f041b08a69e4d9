#pragma once

#include "ui/kit/meters/voice_ring.h"

namespace zv {

/// A large initial on a round plate. Given a voice, it has room for a ring that follows it. Decorative.
class ArtistAvatar : public ZVVoiceRingLayerView {
public:
    ArtistAvatar(LiveText initial, ZVVoiceLevel* voice, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    LiveText initial_;
    bool ringed_;
};

} // namespace zv
