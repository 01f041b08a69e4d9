#pragma once

#include "standins/producer/backing_track.h"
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
    /// Silent where the microphone was on and the track played.
    std::uint64_t differingSilent = 0;
    /// Frames that are the backing track at a gain other than 1, by their level in tenths of a dB.
    std::map<int, std::uint64_t> atOtherLevels;
    /// Silent frames where the performer said it had none of the backing track in time, and so played silence.
    std::uint64_t silentForWantOfTrack = 0;
    /// Frames not judged: where the card fades the track back in after such a gap, or where the performer only
    /// counted its gaps.
    std::uint64_t unjudged = 0;
    /// The performer's account of its gaps overflowed: it may have played silence where it named no gap, so no take
    /// can be shown to be as it played.
    bool gapsUnknown = false;

    /// One frame of the take, and the backing track's frame at its tag.
    void add(Frame take, Frame track, bool microphoneOff);
    /// One frame of the take where the performer played silence for want of the backing track.
    void addWithoutTrack(Frame take, bool microphoneOff);
    void addUnjudged() { ++unjudged; }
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

/// Reads the blackbox's files in `folder` for the tags of one take. A frame is the same at the producer only with the
/// same bits: -0 is not 0, and a NaN is itself.
[[nodiscard]] BlackboxCopy blackboxCopy(const std::filesystem::path& folder, const standin::TakeAssembly& producer,
                                        zv_range tags);

/// How many frames of a take's tags the blackbox's files in `folder` hold; it reads only them.
[[nodiscard]] std::uint64_t blackboxHolds(const std::filesystem::path& folder, std::uint64_t session, zv_range tags);

/// What of a take never reached the producer, and why. The frames after the last one that the application sent or
/// kept of it were never captured for it: its session ended before the take did, at a leave, or at a restart after
/// which it recorded in a session of its own. Of those before, the blackbox still holds some, to send again, and the
/// others are lost.
struct Lacking {
    std::uint64_t neverCaptured = 0;
    std::uint64_t inBlackbox = 0;
    std::uint64_t lost = 0;

    [[nodiscard]] std::uint64_t total() const { return neverCaptured + inBlackbox + lost; }
    /// "; the producer lacks ... of it: ...", or nothing when it lacks none.
    [[nodiscard]] std::string said(std::uint32_t rate) const;
};

/// What the producer lacks of a take's tags, against the blackbox's files in `folder`.
[[nodiscard]] Lacking lacking(const std::filesystem::path& folder, const standin::TakeAssembly& producer,
                              zv_range tags);

/// A stopped take as it reached the producer, against the blackbox's copy and against what the simulated card
/// played: the take as a musician would check it, which a fault before the capture's ring (a wrong gain, a skip
/// filled with zeros, a shift) fails though both copies agree.
struct TakeJudgement {
    BlackboxCopy blackbox;
    std::uint64_t notArrived = 0; ///< Frames of it that never reached the producer.
    CardComparison card;

    /// Some frames, all of them at the producer, bit for bit the blackbox's, and each what the card played at the
    /// mix's own level, where the performer's account of its gaps says what that was.
    [[nodiscard]] bool asPlayed() const {
        return blackbox.frames > 0 && notArrived == 0 && blackbox.equal() && card.differing == 0 &&
               card.atOtherLevels.empty() && !card.gapsUnknown;
    }
};

/// A piece of the producer's copy of a session, by its tags.
using ProducerPiece = std::function<standin::TakeAssembly(zv_range tags)>;

/// What the card played: the backing track, but silence in the gaps that the performer's STAT named, after which it
/// faded the track back in over `rate`'s 15 ms.
struct CardPlayed {
    standin::BackingTrack track;
    standin::Producer::PerformerGaps gaps;
    std::uint32_t rate = 0;
};

/// Judges one stopped take against the blackbox's files in `folder` and against what the card played at each tag,
/// reading the producer's copy through `piece` at most `pieceFrames` at a time.
[[nodiscard]] TakeJudgement judgeTake(const std::filesystem::path& folder, std::uint64_t session, zv_range tags,
                                      const ProducerPiece& piece, std::uint64_t pieceFrames, const CardPlayed& played,
                                      const standin::PerformerView& performer);

/// Judges one stopped take against the simulated card's backing track with the gaps that the performer named,
/// reading the producer's copy a second at a time: its lock, which the producer's sending thread takes every few
/// milliseconds, is never held for longer than one second's frames take to copy. Safe on a thread other than the
/// producer's.
[[nodiscard]] TakeJudgement judgeTake(const std::filesystem::path& folder, const standin::Producer& producer,
                                      std::uint64_t session, zv_range tags, const standin::PerformerView& performer);

/// Writes the producer's copy of each take, and of the whole session, as WAV files into `results`, and says for each
/// take how long it is, whether the producer's copy equaled the application's blackbox bit for bit when it was
/// confirmed (or, for a take never confirmed, equals it at the end), how much of it the blackbox still holds
/// unconfirmed, and, on the simulated card, where and why it differs from what the card played.
void reportTakes(standin::Studio& studio, const standin::StudioTransport& transport,
                 const std::map<std::int64_t, BlackboxCopy>& atConfirmation, const std::filesystem::path& results,
                 bool simulated, const std::function<void(const std::string&)>& say);

} // namespace zv::rehearsal
