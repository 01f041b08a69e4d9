#pragma once

// The pieces of the stage that stand for people.

#include "ui/kit/design/layout.h"
#include "ui/kit/meters/voice_ring.h"

namespace zv {

/// The voice ring at a given level, 0...1.
class ZVVoiceRing : public Canvas {
public:
    explicit ZVVoiceRing(Live<double> level, QWidget* parent = nullptr);
};

/// The voice ring following a voice.
using ZVVoiceRingLive = ZVVoiceRingLayerView;

/// The producer: an initial on a round plate, ringed by their voice. The ring's halo lies outside the bounds.
class ZVAvatar : public ZVLayerHostView {
public:
    /// Without a `voice` the ring shows `level`.
    ZVAvatar(LiveText initial, ZVVoiceLevel* voice, Live<double> level = 0.0, QWidget* parent = nullptr);

    void liveChanged() override;

protected:
    void paint(QPainter& painter) override;

private:
    LiveText initial_;
    Live<double> level_;
    QPointer<ZVVoiceLevel> voice_;
    double voiceLevel_ = 0;
};

/// The performer's own tile: their initial, or their camera while `video` is shown, and a caption.
class ZVSelfTile : public Panel {
public:
    struct Content {
        QString initial;
        QString caption;
        std::optional<ZVRGB> dot = {};

        bool operator==(const Content&) const = default;
    };

    /// `video` rounds its own corners by `zvVideoCornerRadius`, which the tile sets.
    explicit ZVSelfTile(Live<Content> content, QWidget* video = nullptr, QWidget* parent = nullptr);
};

/// Keeps `standIn` shown exactly while `video` is hidden.
void standInFor(QWidget* video, QWidget* standIn);

} // namespace zv
