#pragma once

/// Puts MINUS frames into the track, whether they come late, twice, out of order or not at all,
/// and feeds the memory of earlier passes. Network thread.

#include "engine/dsp/minus_receiver.h"
#include "engine/session/core/click_dictionary.h"
#include "engine/session/core/hole_list.h"
#include "engine/wire/audio_frames.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace zv::core {

/// A block's level is how many frames ahead of playback it arrives.
struct MinusLevels {
    std::optional<double> first; ///< Since the anchor last changed.

    // Of the current second.
    std::optional<double> lowest;
    std::optional<double> highest;
    double largestLateness = 0; ///< Against the first.

    void note(double level);
    void beginSecond() { *this = {.first = first}; }
};

/// All in frames.
struct MinusCounters {
    std::uint64_t received = 0;
    std::uint64_t late = 0;
    std::uint64_t repeated = 0;
    std::uint64_t far = 0;
    std::uint64_t holes = 0;
    std::uint64_t filled = 0;
    std::uint64_t withClick = 0;
    std::uint64_t silentClick = 0;
    std::uint64_t concealedAhead = 0;
    std::uint64_t concealedBehind = 0;
};

struct MinusReception {
    std::unique_ptr<zv_mop_rx> opus; ///< Null when the track must come plain.
    zv_ckz_dec clickDictionary;
    std::array<std::int16_t, kMaxAudioFrames> decodedClick{};
    HoleList holes;
    MinusLevels levels;
    MinusCounters frames;

    // What the memory's content belongs to; 0 for unknown.
    std::int64_t rememberedSong = 0;
    std::uint32_t rememberedEpoch = 0;
    bool memoryFed = false;
};

void onMinus(zv_perf& perf, const zv_frame& frame);

/// The producer names its song; the memory of another one is worthless.
void on_song(zv_perf& perf, std::int64_t song);

/// A new session begins, in the given epoch of the producer.
void restartReception(zv_perf& perf, std::uint32_t epoch);

/// Makes the memory forget, if it has anything to. `reason` is a literal for the log.
void mem_reset(zv_perf& perf, const char* reason);

} // namespace zv::core
