#pragma once

#include "ui/kit/design/layout.h"
#include "ui/kit/meters/meter_source.h"
#include "ui/kit/meters/voice_level.h"

namespace zv {

/// About as many live meters as a session window shows with its mixer open.
class MeterWall : public Panel {
public:
    MeterWall();

    /// Feeds a moving level 30 times a second, as the engine does.
    void play();

private:
    void feed(double db);

    ZVMeterSource mono_;
    ZVStereoSource stereo_;
    ZVVoiceLevel voice_;
    Timer frames_;
};

} // namespace zv
