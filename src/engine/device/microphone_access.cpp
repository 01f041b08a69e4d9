#include "engine/device/microphone_access.h"

#include "engine/device/audio_hardware.h"
#include "engine/util/clock.h"

#include <atomic>
#include <cerrno>
#include <memory>

namespace zv {
namespace {

constexpr double kPollMs = 100;
constexpr double kGraceSeconds = 2;

/// Until the status is decided, `isOver` holds or the time is up. Returns the last status.
int pollStatus(const std::function<int()>& status, double limitSeconds, const std::function<bool()>& isOver) {
    const Ticks began = zv_now();
    for (;;) {
        const int current = status();
        if (current != kMicUndecided || isOver() || ticksToSeconds(zv_now() - began) >= limitSeconds) return current;
        zv_sleep_ms(kPollMs);
    }
}

} // namespace

int zv_mic_status() {
    const int error = AudioHardware::ofProcess().graph().connectionError();
    return error == EACCES || error == EPERM ? kMicDenied : kMicGranted;
}

const char* zv_mic_status_name(int status) {
    switch (status) {
    case kMicUndecided: return "не решено";
    case kMicRestricted: return "ограничено";
    case kMicDenied: return "ЗАПРЕЩЕНО";
    case kMicGranted: return "разрешено";
    default: return "?";
    }
}

int zv_mic_request_x(const std::function<int()>& status, const std::function<int(MicAnswer)>& ask, bool& answered,
                     double waitSeconds, double graceSeconds) {
    answered = false;
    if (const int decided = status(); decided != kMicUndecided) return decided;

    // Shared, since the answer may come after we have stopped waiting.
    const auto answer = std::make_shared<std::atomic<int>>(kMicUndecided);
    if (ask([answer](bool granted) { *answer = granted ? kMicGranted : kMicDenied; }) != 0) return status();

    const auto isAnswered = [&] { return *answer != kMicUndecided; };
    if (const int decided = pollStatus(status, waitSeconds, isAnswered); decided != kMicUndecided) return decided;
    if (!isAnswered()) return kMicUndecided;
    if (const int decided = pollStatus(status, graceSeconds, [] { return false; }); decided != kMicUndecided)
        return decided;
    answered = true;
    return *answer;
}

int zv_mic_request2(bool& answered, double waitSeconds) {
    const auto nobodyToAsk = [](const MicAnswer&) { return -1; };
    return zv_mic_request_x(zv_mic_status, nobodyToAsk, answered, waitSeconds, kGraceSeconds);
}

} // namespace zv
