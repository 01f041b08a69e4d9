#include "services/video/core/remote_pause.h"

#include <utility>

namespace zv {
namespace {

using Kind = zvv_rpause_news::Kind;

/// Frames that were under way at the announcement do not count.
constexpr double kGraceSeconds = 1;
constexpr double kRunGapSeconds = 0.5;
constexpr int kFlowingRun = 3;
constexpr double kSilenceSeconds = 2;

} // namespace

void zvv_rpause_reset(zvv_rpause& pause) {
    pause = {};
}

void zvv_rpause_signal(zvv_rpause& pause, bool paused, double time) {
    if (paused == pause.sig) return;
    if (paused) {
        pause = {.sig = true, .sig_t = time};
    } else if (pause.flowing) {
        pause = {.ev = {Kind::endedWhileFlowing, time - pause.off_t}};
    } else {
        pause = {.wait = true, .exit_t = time};
    }
}

bool zvv_rpause_frame(zvv_rpause& pause, double time) {
    if (std::exchange(pause.wait, false)) pause.ev = {Kind::firstFrameAfter, time - pause.exit_t};
    if (!pause.sig || time - pause.sig_t < kGraceSeconds) return false;

    pause.run = time - pause.frame_t <= kRunGapSeconds ? pause.run + 1 : 1;
    pause.frame_t = time;
    if (pause.flowing || pause.run < kFlowingRun) return false;
    pause.flowing = true;
    pause.off_t = time;
    pause.ev = {Kind::framesDuringPause, time - pause.sig_t};
    return true;
}

bool zvv_rpause_tick(zvv_rpause& pause, double time) {
    if (pause.wait && !pause.warned && time - pause.exit_t > kSilenceSeconds) {
        pause.warned = true;
        pause.ev = {Kind::noFrameAfter, time - pause.exit_t};
    }
    if (!pause.flowing || time - pause.frame_t <= kSilenceSeconds) return false;
    pause.flowing = false;
    pause.run = 0;
    return true;
}

zvv_rpause_news zvv_rpause_event(zvv_rpause& pause) {
    return std::exchange(pause.ev, {});
}

} // namespace zv
