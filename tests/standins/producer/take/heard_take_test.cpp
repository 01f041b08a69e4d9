// The judgement of a take against what the performer's card played of the backing track.

#include "standins/producer/backing_track.h"
#include "standins/producer/take_assembly.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zv::standin {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kT0 = 1'000'000;
constexpr std::uint64_t kFrames = kRate / 2;
/// A gap that the performer names, 60 ms long.
constexpr zv_range kGap{kT0 + 9000, kT0 + 11'880};

zv_rsg setOf(std::initializer_list<zv_range> ranges) {
    zv_rsg set;
    for (const zv_range& range : ranges) static_cast<void>(zv_rsg_add(set, range.from, range.to));
    return set;
}

/// The card's loop of the track into the take, with what a fault or the performer's gap did to it.
TakeAssembly takeOf(const std::function<void(std::vector<float>&)>& change) {
    TakeBlock block{.firstTag = kT0, .samples = render(testSignal, kT0, kFrames)};
    change(block.samples);
    TakeAssembly take{.t0 = kT0, .rate = kRate};
    take.add(block);
    return take;
}

void silence(std::vector<float>& samples, zv_range tags) {
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(2 * (tags.from - kT0)),
              samples.begin() + static_cast<std::ptrdiff_t>(2 * (tags.to - kT0)), 0.0F);
}

/// The performer's gap, and the fade back in after it.
void playGap(std::vector<float>& samples) {
    silence(samples, kGap);
    const std::uint64_t fade = fadeInFrames(kRate);
    for (std::uint64_t frame = 0; frame < fade; ++frame) {
        for (std::size_t channel = 0; channel < 2; ++channel) {
            samples[2 * (kGap.to - kT0 + frame) + channel] *= static_cast<float>(frame + 1) / (fade + 1);
        }
    }
}

struct Case {
    const char* what;
    std::function<void(std::vector<float>&)> change;
    zv_rsg silent;   ///< As the performer named them.
    zv_rsg unplaced; ///< As the performer counted them.
    bool passes;
};

TEST(HeardTake, HoldsTheSilenceThePerformerNamedAndNothingElse) {
    const auto unchanged = [](std::vector<float>&) {};
    const Case cases[] = {
        {"the track as it was sent", unchanged, {}, {}, true},
        {"a gap the performer named, faded back in", playGap, setOf({kGap}), {}, true},
        {"a gap inside a stretch of gaps it only counted",
         [](std::vector<float>& samples) { silence(samples, {kT0 + 20'000, kT0 + 20'480}); },
         {},
         setOf({{kT0 + 19'000, kT0 + 21'000}}),
         true},
        {"a silent stretch the performer did not name",
         [](std::vector<float>& samples) { silence(samples, {kT0 + 3000, kT0 + 3480}); },
         {},
         {},
         false},
        {"a gap named elsewhere", playGap, setOf({{kT0 + 2000, kT0 + 4880}}), {}, false},
        {"the track where the performer named a gap", unchanged, setOf({kGap}), {}, false},
        {"a gap longer than the one named",
         [](std::vector<float>& samples) { silence(samples, {kGap.from - 1, kGap.to}); },
         setOf({kGap}),
         {},
         false},
        {"a wrong gain",
         [](std::vector<float>& samples) {
             for (float& sample : samples) sample *= 0.5F;
         },
         {},
         {},
         false},
        {"a shift by one frame",
         [](std::vector<float>& samples) { samples = render(testSignal, kT0 + 1, kFrames); },
         {},
         {},
         false},
        {"one sample's lowest bit",
         [](std::vector<float>& samples) { samples[2 * 7000 + 1] += 1.0F / (1 << 23); },
         {},
         {},
         false},
        {"a frame lost at the end",
         [](std::vector<float>& samples) { samples.resize(samples.size() - 2); },
         {},
         {},
         false},
    };
    for (const Case& test : cases) {
        const TakeAssembly take = takeOf(test.change);
        const HeardTrack heard = standin::heard(testSignal, kT0, kFrames, kRate, test.silent, test.unplaced);
        EXPECT_EQ(take.differencesFrom(heard.samples, heard.unjudged).empty(), test.passes) << test.what;
    }
}

} // namespace
} // namespace zv::standin
