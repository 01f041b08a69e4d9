#include "engine/blackbox/recorder.h"
#include "engine/session/core/minus_gap_log.h"
#include "standins/producer/backing_track.h"
#include "tools/rehearse/take_report.h"

#include <gmock/gmock.h>

#include <cmath>

namespace zv::test {
namespace {

using TakeReport = BlackboxTest;

/// The producer's copy of the tags of a session that reached it, as the card heard them.
standin::TakeAssembly producersCopy(const SessionEntry& session, const std::vector<zv_range>& arrived) {
    standin::TakeAssembly take{.session = session.session, .t0 = 0, .rate = kSecond};
    for (const zv_range& tags : arrived)
        take.add({.firstTag = tags.from, .samples = Recorder::input(session.takeStart + tags.from, tags.length())});
    return take;
}

// Quitting during a take ends the session at once, while the card and the blackbox run on a little: the blackbox
// holds the last frames, which never reached the producer, and keeps them to send again. They are not other frames,
// and neither are frames lost on the way.
TEST_F(TakeReport, CountsWhatNeverReachedTheProducerApartFromWhatArrivedOther) {
    const SessionEntry session = run->beginSession(1);
    run->record(3 * kSecond);
    zv_bb_close(run->box);
    // The studio stopped the take after the performer had gone.
    const zv_range take{kSecond / 2, 7 * kSecond / 2};
    const std::uint64_t held = 5 * kSecond / 2;

    standin::TakeAssembly producer = producersCopy(session, {{0, 3 * kSecond}});
    EXPECT_TRUE(rehearsal::blackboxCopy(folder, producer, {kSecond / 2, 3 * kSecond}).equal());

    struct Case {
        const char* what;
        std::initializer_list<zv_range> arrived;
        std::uint64_t notAtProducer;
    };
    for (const Case& c : {Case{"cut short by the quit", {{0, 5 * kSecond / 2}}, kSecond / 2},
                          Case{"with 256 frames lost on the way", {{0, kSecond}, {kSecond + 256, 3 * kSecond}}, 256}}) {
        producer = producersCopy(session, c.arrived);
        rehearsal::BlackboxCopy copy = rehearsal::blackboxCopy(folder, producer, take);
        EXPECT_EQ(copy.frames, 3 * kSecond) << c.what;
        EXPECT_EQ(copy.held, held) << c.what;
        EXPECT_EQ(copy.differing, 0U) << c.what;
        EXPECT_EQ(copy.notAtProducer, c.notAtProducer) << c.what;
        EXPECT_FALSE(copy.equal()) << c.what;
        // A long session's producer hands over only the take's part of its copy, which compares the same.
        const rehearsal::BlackboxCopy ofPart = rehearsal::blackboxCopy(folder, producer.part(take), take);
        EXPECT_EQ(ofPart.held, copy.held) << c.what;
        EXPECT_EQ(ofPart.differing, copy.differing) << c.what;
        EXPECT_EQ(ofPart.notAtProducer, copy.notAtProducer) << c.what;

        producer.samples[2 * 2 * kSecond + 1] = 0.5F;
        copy = rehearsal::blackboxCopy(folder, producer, take);
        EXPECT_EQ(copy.differing, 1U) << c.what;
        EXPECT_EQ(copy.notAtProducer, c.notAtProducer) << c.what;
        EXPECT_EQ(rehearsal::blackboxCopy(folder, producer.part(take), take).differing, 1U) << c.what;
    }

    // The same value is not the same frame: a sign lost on a silent sample, which compares equal as a float.
    producer = producersCopy(session, {{0, 3 * kSecond}});
    const std::uint64_t negativeZero = kSecond + (7 - (session.takeStart + kSecond) % 7) % 7;
    ASSERT_TRUE(std::signbit(producer.samples[2 * negativeZero + 1]));
    producer.samples[2 * negativeZero + 1] = 0.0F;
    EXPECT_EQ(rehearsal::blackboxCopy(folder, producer, {kSecond / 2, 3 * kSecond}).differing, 1U);
}

// A take that the studio stopped after the application's session had ended, at a restart or a leave, lacks at the
// producer what the application never captured for it; that is said apart from what the blackbox holds to send again
// and from what was lost.
TEST_F(TakeReport, SaysWhatTheProducerLacksOfATakeApartFromWhatWasNeverCaptured) {
    const SessionEntry session = run->beginSession(1);
    run->record(3 * kSecond);
    zv_bb_close(run->box);
    // The session ended after 3 s, and the studio's take ran on for a second.
    const zv_range take{kSecond / 2, 4 * kSecond};
    const struct {
        const char* what;
        std::vector<zv_range> arrived;
        bool blackboxKept;
        rehearsal::Lacking lacking;
        const char* said;
    } cases[] = {
        {"all it captured arrived",
         {{0, 3 * kSecond}},
         true,
         {.neverCaptured = kSecond},
         "; the producer lacks 1.0 s of it, all at its end, which the application never captured for it as its "
         "session ended before the take did"},
        {"its last half second still in the blackbox",
         {{0, 5 * kSecond / 2}},
         true,
         {.neverCaptured = kSecond, .inBlackbox = kSecond / 2},
         "; the producer lacks 1.5 s of it: 1.0 s at its end, which the application never captured for it as its "
         "session ended before the take did; 0.5 s held by the blackbox to send again"},
        {"a second lost with the blackbox",
         {{0, kSecond}, {2 * kSecond, 3 * kSecond}},
         false,
         {.neverCaptured = kSecond, .lost = kSecond},
         "; the producer lacks 2.0 s of it: 1.0 s at its end, which the application never captured for it as its "
         "session ended before the take did; 1.0 s lost"},
        {"all of it arrived", {{0, 4 * kSecond}}, true, {}, ""},
    };
    for (const auto& c : cases) {
        standin::TakeAssembly producer = producersCopy(session, c.arrived);
        const rehearsal::Lacking lacking = rehearsal::lacking(
            std::filesystem::path(folder) / (c.blackboxKept ? "" : "elsewhere"), producer.part(take), take);
        EXPECT_EQ(lacking.neverCaptured, c.lacking.neverCaptured) << c.what;
        EXPECT_EQ(lacking.inBlackbox, c.lacking.inBlackbox) << c.what;
        EXPECT_EQ(lacking.lost, c.lacking.lost) << c.what;
        EXPECT_EQ(lacking.said(kSecond), c.said) << c.what;
    }
}

// A long session judges each take as a musician would check it: against what the card played, and the producer's
// copy bit for bit against the blackbox's. A fault before the capture's ring leaves both copies alike but not what
// was played; one on the way leaves the producer's copy short or other in a single bit that compares equal as a float.
TEST_F(TakeReport, JudgesATakeAgainstWhatTheCardPlayedAndTheBlackboxBitForBit) {
    const SessionEntry session = run->beginSession(1);
    run->record(3 * kSecond);
    zv_bb_close(run->box);
    const zv_range take{kSecond / 2, 5 * kSecond / 2};
    const standin::BackingTrack heard = [&](std::uint64_t tag) { return inputAt(session.takeStart + tag); };
    // A frame whose right side is -0 and its left not silent: as a float the same as +0, and as loud.
    const std::uint64_t negativeZero = kSecond + 1 + (7 - (session.takeStart + kSecond + 1) % 7) % 7;

    struct Case {
        const char* what;
        standin::BackingTrack played;
        std::function<void(standin::TakeAssembly&)> onTheWay;
        bool asPlayed;
        std::uint64_t notArrived = 0;
        std::uint64_t otherBits = 0; ///< At the producer against the blackbox.
        std::uint64_t otherThanPlayed = 0;
        std::size_t otherLevels = 0;
        std::vector<zv_range> arrived = {{0, 3 * kSecond}};
    };
    const auto none = [](standin::TakeAssembly&) {};
    const Case cases[] = {
        {"as the card played it", heard, none, true},
        {"at half the card's level, in both copies",
         [&](std::uint64_t tag) {
             const auto [left, right] = heard(tag);
             return standin::StereoSample{2 * left, 2 * right};
         },
         none, false, 0, 0, 0, 1},
        {"a frame behind what the card played", [&](std::uint64_t tag) { return heard(tag + 1); }, none, false, 0, 0,
         2 * kSecond},
        {"256 frames that the card played otherwise, filled in before the ring",
         [&](std::uint64_t tag) {
             return tag >= kSecond && tag < kSecond + 256 ? standin::StereoSample{0.3F, -0.3F} : heard(tag);
         },
         none, false, 0, 0, 256},
        {"256 frames lost on the way", heard, none, false, 256, 0, 0, 0, {{0, kSecond}, {kSecond + 256, 3 * kSecond}}},
        {"a sign lost on the way", heard,
         [&](standin::TakeAssembly& copy) {
             if (copy.t0 <= negativeZero && negativeZero < copy.end())
                 copy.samples[2 * (negativeZero - copy.t0) + 1] = 0.0F;
         },
         false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const standin::TakeAssembly producer = producersCopy(session, c.arrived);
        std::uint64_t longestPiece = 0;
        // Pieces that do not divide the take, so that one straddles each second.
        const rehearsal::ProducerPiece piece = [&](zv_range part) {
            longestPiece = std::max(longestPiece, part.length());
            standin::TakeAssembly copy = producer.part(part);
            c.onTheWay(copy);
            return copy;
        };
        const rehearsal::TakeJudgement judged =
            rehearsal::judgeTake(folder, session.session, take, piece, 3001, {.track = c.played, .rate = kSecond}, {});
        EXPECT_EQ(judged.asPlayed(), c.asPlayed) << c.what;
        EXPECT_EQ(judged.blackbox.frames, take.length()) << c.what;
        EXPECT_EQ(judged.blackbox.held, take.length()) << c.what;
        EXPECT_EQ(judged.notArrived, c.notArrived) << c.what;
        EXPECT_EQ(judged.blackbox.differing, c.otherBits) << c.what;
        EXPECT_EQ(judged.card.differing, c.otherThanPlayed) << c.what;
        EXPECT_EQ(judged.card.atOtherLevels.size(), c.otherLevels) << c.what;
        EXPECT_EQ(longestPiece, 3001U) << c.what;
    }

    // A take of no frames is no take as played, nor is one that never stopped.
    const standin::TakeAssembly producer = producersCopy(session, {{0, 3 * kSecond}});
    const rehearsal::ProducerPiece piece = [&](zv_range part) { return producer.part(part); };
    for (const zv_range tags : {zv_range{kSecond, kSecond}, zv_range{kSecond, kNoUpperBound}})
        EXPECT_FALSE(
            rehearsal::judgeTake(folder, session.session, tags, piece, kSecond, {.track = heard}, {}).asPlayed());
}

// Where the performer named a gap the card played silence, which the take holds; a take with named gaps is as played
// when it is silent exactly there, and the card's fade back in after the gap goes unjudged.
TEST_F(TakeReport, JudgesATakeAgainstTheSilenceThatThePerformerNamed) {
    const SessionEntry session = run->beginSession(1);
    const zv_range silent{kSecond, 2 * kSecond};
    const auto playedAt = [&](std::uint64_t tag) {
        return silent.contains(tag) ? std::array<float, 2>{} : inputAt(session.takeStart + tag);
    };
    for (std::uint64_t tag = 0; tag < 3 * kSecond; ++tag)
        zv_fring_write(run->take.ring, run->take.captureNext + tag, playedAt(tag));
    run->take.captureNext += 3 * kSecond;
    ++run->take.ioCycles;
    zv_bb_step(run->box);
    zv_bb_close(run->box);

    standin::TakeAssembly producer{.session = session.session, .t0 = 0, .rate = kSecond};
    std::vector<float> samples;
    for (std::uint64_t tag = 0; tag < 3 * kSecond; ++tag) std::ranges::copy(playedAt(tag), std::back_inserter(samples));
    producer.add({.firstTag = 0, .samples = samples});
    const rehearsal::ProducerPiece piece = [&](zv_range part) { return producer.part(part); };
    const standin::BackingTrack track = [&](std::uint64_t tag) { return inputAt(session.takeStart + tag); };
    const std::uint64_t fade = standin::fadeInFrames(kSecond);

    const struct {
        const char* what;
        std::vector<zv_range> named;
        bool asPlayed;
        std::uint64_t silentForWantOfTrack;
        std::uint64_t otherThanPlayed;
    } cases[] = {
        {"the gap named", {silent}, true, kSecond, 0},
        {"no gap named", {}, false, 0, kSecond},
        {"a gap named from 256 frames sooner", {{silent.from - 256, silent.to}}, false, kSecond, 256},
    };
    for (const auto& c : cases) {
        rehearsal::CardPlayed played{.track = track, .rate = kSecond};
        for (const zv_range& gap : c.named) static_cast<void>(zv_rsg_add(played.gaps.silent, gap.from, gap.to));
        const rehearsal::TakeJudgement judged =
            rehearsal::judgeTake(folder, session.session, {kSecond / 2, 5 * kSecond / 2}, piece, 3001, played, {});
        EXPECT_EQ(judged.asPlayed(), c.asPlayed) << c.what;
        EXPECT_TRUE(judged.blackbox.equal()) << c.what;
        EXPECT_EQ(judged.card.silentForWantOfTrack, c.silentForWantOfTrack) << c.what;
        EXPECT_EQ(judged.card.differing, c.otherThanPlayed) << c.what;
        EXPECT_EQ(judged.card.unjudged, c.named.empty() ? 0 : fade) << c.what;
    }

    // An account that overflowed leaves gaps unknown, as the studio's own check does: the take is not as played,
    // whether its silence lies in a gap the account named or not, and its silence is not said to be where the
    // performer played the track.
    for (const bool named : {true, false}) {
        rehearsal::CardPlayed overflowed{.track = track, .rate = kSecond};
        if (named) static_cast<void>(zv_rsg_add(overflowed.gaps.silent, silent.from, silent.to));
        overflowed.gaps.frontier = core::MinusGapLog::kOverflowed;
        const rehearsal::TakeJudgement judged =
            rehearsal::judgeTake(folder, session.session, {kSecond / 2, 5 * kSecond / 2}, piece, 3001, overflowed, {});
        EXPECT_FALSE(judged.asPlayed()) << named;
        EXPECT_EQ(judged.card.differing, named ? 0 : kSecond) << named;
        const std::string said = judged.card.said(1, kSecond);
        EXPECT_THAT(said,
                    testing::EndsWith("; not judged as played, as the performer's account of its gaps overflowed"));
        EXPECT_THAT(said, testing::Not(testing::HasSubstr("names as no gap")));
    }
}

// A kill leaves the open segment's sidecar behind its audio, and the file's length unwritten. The next start takes
// the audio for what it is, and so does the report: it counts what that start will offer.
TEST_F(TakeReport, CountsWhatAKilledRunLeftAsTheNextStartWillOffer) {
    const SessionEntry session = run->beginSession(1);
    run->record(3 * kSecond);
    const zv_range take{0, 3 * kSecond};
    const standin::TakeAssembly producer = producersCopy(session, {take});
    run.reset(); // killed: nothing closes its files

    EXPECT_EQ(rehearsal::blackboxCopy(folder, producer, take).held, take.length());
    restart();
    EXPECT_EQ(rehearsal::blackboxCopy(folder, producer, take).held, take.length()) << "after the next start's scan";
}

// The simulated card hears what it played: the backing track at the mix's Music level, which fades in 5 ms to a new
// one. A take with the Music turned down is that, and a take that lost a frame is not.
TEST(CardComparison, SeesTheBackingTrackAtTheMixsLevelAndSaysEvenOneFrameThatDiffers) {
    constexpr std::uint32_t kRate = 48000;
    constexpr float kHalf = 0.5011872F; // -6 dB
    const std::vector<float> track = standin::render(standin::testSignal, 0, 3 * kRate);
    const auto compared = [&](const std::function<void(std::vector<float>&)>& change) {
        std::vector<float> take = track;
        change(take);
        rehearsal::CardComparison card;
        for (std::size_t frame = 0; frame < 3 * kRate; ++frame)
            card.add({take[2 * frame], take[2 * frame + 1]}, {track[2 * frame], track[2 * frame + 1]},
                     frame >= 2 * kRate);
        return card.said(3, kRate);
    };
    const auto turnedDown = [&](std::vector<float>& take) {
        // From 1 s on, as the engine fades: by a 240th a frame, in single precision.
        float gain = 1;
        for (std::size_t frame = kRate; frame < 3 * kRate; ++frame) {
            gain = std::max(gain - 1.0F / 240, kHalf);
            take[2 * frame] *= gain;
            take[2 * frame + 1] *= gain;
        }
    };

    EXPECT_EQ(compared([](std::vector<float>&) {}), "take 3: it equals what the simulated card played");
    EXPECT_EQ(compared(turnedDown), "take 3: it equals what the simulated card played: the backing track at the mix's "
                                    "Music level, -6.0 dB in 2.0 s, fading between levels in 119 frames");
    const std::string elsewhere =
        "; elsewhere it is the backing track at the mix's Music level, -6.0 dB in 2.0 s, fading between levels in 119 "
        "frames";
    EXPECT_EQ(compared([&](std::vector<float>& take) {
                  turnedDown(take);
                  take[kRate] += 1.0F / 1024; // one frame, on its left side, before the level moved
              }),
              "take 3: it differs from what the simulated card played in 1 frame" + elsewhere);
    EXPECT_EQ(compared([&](std::vector<float>& take) {
                  turnedDown(take);
                  std::fill(take.begin() + 5 * kRate, take.end(), 0.0F); // the last half second, silent
              }),
              "take 3: it differs from what the simulated card played in 0.5 s, all where the microphone was off; "
              "elsewhere it is the backing track at the mix's Music level, -6.0 dB in 1.5 s, fading between levels "
              "in 119 frames");
}

// Where the backing track had not arrived in time the card played silence, and the account says so rather than call
// it a difference; a take that holds sound there, or silence where the track played, still differs.
TEST(CardComparison, SaysTheSilenceThePerformerPlayedForWantOfTheTrackAndNothingElse) {
    constexpr std::uint32_t kRate = 48000;
    const std::vector<float> track = standin::render(standin::testSignal, 0, 3 * kRate);
    const auto frame = [&](std::size_t at) { return rehearsal::Frame{track[2 * at], track[2 * at + 1]}; };
    const rehearsal::Frame silent{0.0F, 0.0F};
    // The gap from 1 s to 2 s, and the first 720 frames after it fading back in.
    const auto inGap = [](std::size_t at) { return at >= kRate && at < 2 * kRate; };
    const auto fading = [](std::size_t at) { return at >= 2 * kRate && at < 2 * kRate + 720; };
    struct Case {
        const char* what;
        std::function<rehearsal::Frame(std::size_t)> take;
        const char* said;
    };
    const Case cases[] = {
        {"silent in the gap", [&](std::size_t at) { return inGap(at) ? silent : frame(at); },
         "take 2: it equals what the simulated card played: silence in 1.0 s, where by the performer's account the "
         "backing track had not arrived in time; not judged in 720 frames, where the card faded the track back in "
         "after a gap or the performer only counted its gaps"},
        {"the track in the gap", frame,
         "take 2: it differs from what the simulated card played in 1.0 s; elsewhere it is not judged in 720 frames, "
         "where the card faded the track back in after a gap or the performer only counted its gaps"},
        {"silent in the gap and a second before it",
         [&](std::size_t at) { return at < 2 * kRate ? silent : frame(at); },
         "take 2: it differs from what the simulated card played in 1.0 s, all of it silence that the performer's "
         "account names as no gap; elsewhere it is silence in 1.0 s, where by the performer's account the backing track had not arrived in time; not judged in 720 frames, where the "
         "card faded the track back in after a gap or the performer only counted its gaps"},
    };
    for (const Case& c : cases) {
        rehearsal::CardComparison card;
        for (std::size_t at = 0; at < 3 * kRate; ++at) {
            if (inGap(at))
                card.addWithoutTrack(c.take(at), false);
            else if (fading(at))
                card.addUnjudged();
            else
                card.add(c.take(at), frame(at), false);
        }
        EXPECT_EQ(card.said(2, kRate), c.said) << c.what;
    }
}

} // namespace
} // namespace zv::test
