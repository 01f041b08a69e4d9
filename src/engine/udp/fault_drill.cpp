#include "engine/udp/fault_drill.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace zv {
namespace {

std::istringstream numbersIn(const char* variable) {
    const char* value = std::getenv(variable);
    std::string text = value ? value : "";
    std::ranges::replace(text, ',', ' ');
    return std::istringstream(text);
}

} // namespace

FaultDrill FaultDrill::fromEnvironment() {
    FaultDrill drill;
    numbersIn("ZV_TEST_UDP_REBIND_S") >> drill.rebindAfterSeconds_;

    std::istringstream mute = numbersIn("ZV_TEST_UDP_MUTE");
    if (mute >> drill.muteAfterSeconds_ >> drill.muteSeconds_ && drill.muteSeconds_ > 0) {
        int repeats = 0;
        const bool repeated = mute >> drill.againSeconds_ >> repeats && drill.againSeconds_ > 0 && repeats > 0;
        drill.mutesLeft_ = repeated ? repeats : 1;
    }
    return drill;
}

bool FaultDrill::startMuteIfDue(Ticks firstChosenAt, Ticks now) {
    if (mutesLeft_ == 0 || firstChosenAt == 0 || awaitingReturn_) return false;
    if (now < (muteEnd_ == 0 ? firstChosenAt + ticksFromSeconds(muteAfterSeconds_) : nextMute_)) return false;
    --mutesLeft_;
    muteEnd_ = now + ticksFromSeconds(muteSeconds_);
    awaitingReturn_ = true;
    return true;
}

std::optional<double> FaultDrill::noteReturn(Ticks now) {
    if (!awaitingReturn_ || isMuted(now)) return std::nullopt;
    awaitingReturn_ = false;
    nextMute_ = now + ticksFromSeconds(againSeconds_);
    return ticksToMs(now - muteEnd_);
}

bool FaultDrill::takeRebind(Ticks firstChosenAt, Ticks now) {
    if (rebindAfterSeconds_ <= 0 || firstChosenAt == 0) return false;
    if (now < firstChosenAt + ticksFromSeconds(rebindAfterSeconds_)) return false;
    rebindAfterSeconds_ = 0;
    return true;
}

} // namespace zv
