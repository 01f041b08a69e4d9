#include "ui/kit/effects/preset_shot.h"

namespace zv {

void applyPresetShot(ZVPresetShot shot, ZVPresetPad& pad, const std::function<void()>& edit) {
    const auto stopAt = [&pad](double seconds) {
        pad.clock = [seconds] { return seconds; };
        pad.tick();
    };
    stopAt(0);
    if (shot == ZVPresetShot::loaded) return pad.load(3);

    pad.load(1);
    edit();
    switch (shot) {
    case ZVPresetShot::loaded:
    case ZVPresetShot::changed: break;
    case ZVPresetShot::armed: pad.tapSave(); break;
    case ZVPresetShot::armedOff:
        pad.tapSave();
        stopAt(0.3);
        break;
    case ZVPresetShot::hold:
        pad.press(2);
        stopAt(0.6);
        break;
    case ZVPresetShot::saved:
        pad.tapSave();
        pad.press(2);
        pad.release();
        break;
    }
}

} // namespace zv
