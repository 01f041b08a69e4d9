#include "tools/soak/card_place.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zv::test
