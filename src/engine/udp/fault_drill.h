#pragma once

#include "engine/util/clock.h"

#include <optional>

namespace zv {

/// Faults of the UDP leg that a tester can order through the environment, to rehearse them on a real
/// network. Both count from the moment the leg first found its relay port.
///
///     ZV_TEST_UDP_REBIND_S=seconds                       move to a new socket once
///     ZV_TEST_UDP_MUTE=after,duration[,again,repeats]    leave the socket alone for a while
class FaultDrill {
public:
    [[nodiscard]] static FaultDrill fromEnvironment();

    /// True when a mute begins now.
    bool startMuteIfDue(Ticks firstChosenAt, Ticks now);
    [[nodiscard]] bool isMuted(Ticks now) const { return now < muteEnd_; }
    [[nodiscard]] double muteSeconds() const { return muteSeconds_; }

    /// Live audio has moved to UDP. The first time after a mute this schedules the next one, and
    /// answers the milliseconds since the mute ended.
    std::optional<double> noteReturn(Ticks now);

    /// True once, when the rebind is due.
    bool takeRebind(Ticks firstChosenAt, Ticks now);

private:
    double rebindAfterSeconds_ = 0;
    double muteAfterSeconds_ = 0;
    double muteSeconds_ = 0;
    double againSeconds_ = 0;
    int mutesLeft_ = 0;
    Ticks muteEnd_ = 0;
    Ticks nextMute_ = 0;
    bool awaitingReturn_ = false;
};

} // namespace zv
