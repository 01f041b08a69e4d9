#pragma once

/// Compares what the peer says about pausing its video with what its frames do. Times are seconds.

namespace zv {

struct zvv_rpause_news {
    enum class Kind {
        none,
        framesDuringPause, ///< Timed from the announcement.
        endedWhileFlowing, ///< Timed from when the frames began to flow.
        firstFrameAfter,   ///< Timed from the end of the pause.
        noFrameAfter,      ///< Likewise.
    };
    Kind kind = Kind::none;
    double seconds = 0;
};

struct zvv_rpause {
    bool sig = false;     ///< The peer announced a pause.
    bool flowing = false; ///< Frames flow in spite of that.
    int run = 0;
    bool wait = false; ///< For the first frame after a pause.
    bool warned = false;
    double sig_t = 0;
    double frame_t = 0;
    double off_t = 0;
    double exit_t = 0;
    zvv_rpause_news ev;
};

void zvv_rpause_reset(zvv_rpause& pause);
void zvv_rpause_signal(zvv_rpause& pause, bool paused, double time);
/// True when frames have just been found to flow.
bool zvv_rpause_frame(zvv_rpause& pause, double time);
/// True when they have just stopped again.
bool zvv_rpause_tick(zvv_rpause& pause, double time);
/// Hands out the pending event, once.
[[nodiscard]] zvv_rpause_news zvv_rpause_event(zvv_rpause& pause);

} // namespace zv
