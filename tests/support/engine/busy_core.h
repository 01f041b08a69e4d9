#pragma once

#include "support/engine/core_rig.h"

#include <cstdint>
#include <functional>

namespace zv::test {

/// The audio callback at its busiest: every effect, the meters, the analyzer, talk and click, and a backing track
/// that keeps failing so that the memory has to fill in.
class BusyCore {
public:
    /// Plays a song once and starts it again, so that the memory knows its place.
    BusyCore();

    /// One cycle of the second pass, in which every other third of a second is withheld. False at the song's end.
    bool step(const std::function<void(const std::function<void()>&)>& aroundCallback);

    [[nodiscard]] std::uint64_t substitutedFrames() const;

private:
    void play(bool delivered, const std::function<void(const std::function<void()>&)>& aroundCallback);
    void letMemoryCatchUp() const;

    CoreRig rig_;
    std::uint64_t index_;
    std::uint64_t deliveredFrames_ = 0;
};

} // namespace zv::test
