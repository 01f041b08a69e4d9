#include "tools/soak/card_place.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zv::test {
namespace {

constexpr std::uint64_t kT0 = 1'000'000;

/// Each case is a row of looks, the first one being where the watch begins; the answer is for the last.
TEST(CardPlace, OnlyAudioOfTheSameTakeThatArrivesShowsWhereTheCardIs) {
    const struct {
        const char* what;
        std::vector<TakeReading> looks;
        bool arriving;
    } cases[] = {
        {"the same take moves", {{7, kT0, kT0 + 4800}, {7, kT0, kT0 + 5824}}, true},
        {"the same take stands still", {{7, kT0, kT0 + 4800}, {7, kT0, kT0 + 4800}}, false},
        {"a new producer welcomes a session", {{0, 0, 0}, {9, kT0, kT0}}, false},
        {"its first frames arrive", {{0, 0, 0}, {9, kT0, kT0}, {9, kT0, kT0 + 1024}}, true},
        {"a session ends and the next opens", {{7, kT0, kT0 + 96000}, {9, kT0, kT0}}, false},
        // After a device removal the same producer opens the next session at the backing track's index, past
        // the end of the take that ended: its end lies past the last one, though no frame of it has been captured.
        {"the next session opens past the end of the last",
         {{7, kT0, kT0 + 96000}, {9, kT0 + 120000, kT0 + 120000}},
         false},
        {"the next session's audio, shorter than the last",
         {{7, kT0, kT0 + 96000}, {9, kT0, kT0 + 512}, {9, kT0, kT0 + 1536}},
         true},
    };
    for (const auto& c : cases) {
        TakeReading first = c.looks.front();
        bool arriving = false;
        for (std::size_t at = 1; at < c.looks.size(); ++at) arriving = showsArrivingAudio(first, c.looks[at]);
        EXPECT_EQ(arriving, c.arriving) << c.what;
    }
}

/// The kill belongs to the take that the card was recording into then, placed no further than it can be.
TEST(CardPlace, AKillIsReckonedInTheSessionTheCardWasRecordingInto) {
    constexpr std::uint64_t kSince = 24000; // The card's frames from the look to the kill.
    const struct {
        const char* what;
        TakeReading look;
        bool arriving;
        TakeReading atKill;
        CardPlace place;
        std::set<std::uint64_t> killed = {};
    } cases[] = {
        {"the take seen arriving runs on", {7, kT0, kT0 + 4800}, true, {7, kT0, kT0 + 27776}, {7, kT0, kT0 + 28800}},
        // The take seen arriving ended, and the producer welcomed the next session before the engine died: the card
        // had captured nothing of that one yet, nor anything more of the one before.
        {"a session welcomed after the look",
         {7, kT0, kT0 + 96000},
         true,
         {9, kT0 + 120000, kT0 + 120000},
         {9, kT0 + 120000, kT0 + 120000}},
        {"its first frames arrived before the kill",
         {7, kT0, kT0 + 96000},
         true,
         {9, kT0, kT0 + 1600},
         {9, kT0, kT0 + 1600}},
        // The device was away: no audio of the take arrived while the soak looked, so its end places nothing.
        {"a look that saw no audio arrive", {7, kT0, kT0 + 96000}, false, {7, kT0, kT0 + 96000}, {7, kT0, kT0 + 96000}},
        {"a take that opened with nothing in it", {9, kT0, kT0}, false, {9, kT0, kT0}, {9, kT0, kT0}},
        // The engine was killed in session 7 in a blackout and started again; what it had sent arrives once the
        // blackout lifts, before the producer has welcomed the new engine.
        {"the look saw a killed engine's audio arrive",
         {7, kT0, kT0 + 576},
         true,
         {7, kT0, kT0 + 1600},
         {7, kT0, kT0},
         {7}},
        {"a session welcomed since, after a kill in the one before",
         {7, kT0, kT0 + 576},
         true,
         {9, kT0, kT0},
         {9, kT0, kT0},
         {7}},
    };
    for (const auto& c : cases) {
        const CardPlace place = placeAtKill(c.look, c.arriving, kSince, c.atKill, c.killed);
        EXPECT_EQ(place.session, c.place.session) << c.what;
        EXPECT_EQ(place.t0, c.place.t0) << c.what;
        EXPECT_EQ(place.end, c.place.end) << c.what;
    }
}

} // namespace
} // namespace zv::test
