#pragma once

/// Tells the log and the producer when the take holds zeros: because the card gives nothing else,
/// or because the performer has closed the microphone. Network thread.

#include <atomic>
#include <cstdint>

namespace zv {
struct zv_perf;
}

namespace zv::core {

struct InputWatch {
    double silenceThresholdSeconds = 2; ///< 0 never raises the alarm.
    std::atomic<bool> silent{false};
    std::uint64_t silentFrames = 0; ///< Of the running silence, else 0.
    std::uint64_t alarms = 0;
    double earlierSilenceSeconds = 0;

    std::uint64_t mutesReported = 0;
};

void watchForSilence(zv_perf& perf);

/// Hands the mute intervals to the CONTROL state, as take tags.
void reportMutes(zv_perf& perf);

// Any thread.

/// Also during the fade that opens it again.
[[nodiscard]] bool isMicrophoneClosed(const zv_perf& perf);
/// The length of the running mute, else 0.
[[nodiscard]] std::int64_t openMuteFrames(const zv_perf& perf);

} // namespace zv::core
