#pragma once

#include "ui/kit/design/button.h"
#include "ui/kit/meters/mic_ring.h"

namespace zv {

/// The large microphone button inside its level ring.
class ZVMicHero : public View {
public:
    struct Options {
        LiveText label = {}; ///< The accessible name.
        Live<bool> muted = false;
        /// How far a timed hold has come, 0...1; drawn as an amber arc around the ring.
        Live<double> holdProgress = 0.0;
        /// A closed microphone looks calm rather than like a warning.
        Live<bool> quietWhenClosed = false;
        Live<bool> latched = false;
        Action onPress = {};
        /// Follows every press, however it ends.
        Action onRelease = {};
    };

    ZVMicHero(ZVMeterSource* source, Options options, QWidget* parent = nullptr);

    [[nodiscard]] HoldButton& button() const { return *button_; }
    [[nodiscard]] ZVMicRingLayerView& ring() const { return *ring_; }

private:
    ZVMicRingLayerView* ring_;
    HoldButton* button_;
};

} // namespace zv
