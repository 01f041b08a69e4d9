#pragma once

#include <cstddef>

/// The places of the values in the performer's STAT. Places without a name hold 0, or are the link diagnostics'.
namespace zv::performer_stat {

enum Standard : std::size_t {
    takeFrames = 0,
    minusFrames = 1,
    underrunFrames = 2,
    lateMinusFrames = 3,
    captureOverflowFrames = 7,
    captureGapFrames = 8,
    blackboxLagFrames = 9,
    segmentFrames = 10,
    roundTripUs = 13,
    minusLatenessUs = 14,
    session = 15,
};

enum Extra : std::size_t {
    flags = 0,
    silenceMs = 1,
    freeMb = 2,
    streamBytesPerSecond = 3,
    blackboxErrno = 4,
    usedMb = 19,
    limitMb = 20,
    freedMb = 21,
    acksReceived = 22,
    gapFrontier = 23,
    gapsListed = 24,
    firstListedGap = 25, ///< Eight pairs of start and length.
    furtherGaps = 41,
    furtherGapFrames = 42,
    furtherGapsFrom = 43,
    furtherGapsTo = 44,
    openMuteMs = 47,
    substitutions = 52,
    substitutedMs = 53,
    gapsWithoutMemory = 54,
    untrustedMs = 55,
    memoryRefusals = 56,
    clickDictionary = 64,
    clickSoundsReady = 65,
    highestLevelUs = 66,
    lowestLevelUs = 67,

    // Only for a producer that sends take marks.
    hoursLeftTenths = 68,
    unconfirmedTakeMb = 69,
    daysToFirstOrphanTenths = 70,
    soonOrphanedMb = 71,
};

inline constexpr std::size_t kExtrasWithoutRetention = hoursLeftTenths;
inline constexpr std::size_t kExtras = soonOrphanedMb + 1;

} // namespace zv::performer_stat
