#pragma once

#include "standins/studio/studio.h"
#include "standins/studio/studio_transport.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace zv::rehearsal {

using Frame = std::array<float, 2>;

/// How a take compares with what the simulated card played, which its input hears again: the backing track, at the
/// gain of the mix's Music level, which fades over a few milliseconds when the level changes.
struct CardComparison {
    std::uint64_t differing = 0;
    std::uint64_t differingWhereMicrophoneOff = 0;
    /// Frames that are the backing track at a gain other than 1, by their level in tenths of a dB.
    std::map<int, std::uint64_t> atOtherLevels;

    /// One frame of the take, and the backing track's frame at its tag.
    void add(Frame take, Frame track, bool microphoneOff);
    /// "take N: it equals what the simulated card played ...", or where and why it differs.
    [[nodiscard]] std::string said(int take, std::uint32_t rate) const;
};

/// What the application's blackbox holds of a take, against the producer's copy.
struct BlackboxCopy {
    std::uint64_t frames = 0;        ///< Of the take.
    std::uint64_t held = 0;          ///< By the blackbox.
    std::uint64_t differing = 0;     ///< Among those held, at the producer with other bits.
    std::uint64_t notAtProducer = 0; ///< Among those held, never arrived at the producer.

    [[nodiscard]] bool equal() const { return held == frames && differing == 0 && notAtProducer == 0; }
};

/// Reads the blackbox's files in `folder` for the tags of one take.
[[nodiscard]] BlackboxCopy blackboxCopy(const std::filesystem::path& folder, const standin::TakeAssembly& producer,
                                        zv_range tags);

/// Writes the producer's copy of each take, and of the whole session, as WAV files into `results`, and says for each
/// take how long it is, whether the producer's copy equaled the application's blackbox bit for bit when it was
/// confirmed (or, for a take never confirmed, equals it at the end), how much of it the blackbox still holds
/// unconfirmed, and, on the simulated card, where and why it differs from what the card played.
void reportTakes(standin::Studio& studio, const standin::StudioTransport& transport,
                 const std::map<std::int64_t, BlackboxCopy>& atConfirmation, const std::filesystem::path& results,
                 bool simulated, const std::function<void(const std::string&)>& say);

} // namespace zv::rehearsal
