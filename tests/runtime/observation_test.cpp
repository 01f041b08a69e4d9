#include "runtime/observation.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

struct Mixer {
    Observable<bool> muted;
    Observable<int> level{5};
    [[nodiscard]] int audibleLevel() const { return muted() ? 0 : level(); }
};

TEST(Observation, FollowsWhatADerivedGetterReadOnItsLastRun) {
    Mixer mixer;
    QObject view;
    std::vector<int> shown;
    observe(&view, [&] { shown.push_back(mixer.audibleLevel()); });

    for (int level = 10; level < 20; ++level) mixer.level = level;
    EXPECT_EQ(shown, std::vector{5}) << "never inside the setter";
    test::drain();
    EXPECT_EQ(shown, (std::vector{5, 19})) << "ten writes, one run";

    mixer.level = 19;
    settle();
    mixer.muted = true;
    settle();
    mixer.level = 7;
    settle();
    EXPECT_EQ(shown, (std::vector{5, 19, 0})) << "an equal value is silent, and so is one no longer read";
}

TEST(Observation, AnEditInPlaceOrATypeWithoutEqualityAlwaysNotifies) {
    struct Opaque {};
    Observable<std::vector<Opaque>> list;
    int runs = 0;
    const Observation observation([&] { runs += 1 + static_cast<int>(list->size()); });
    list = {};
    settle();
    list.edit().clear();
    settle();
    EXPECT_EQ(runs, 3);
}

TEST(Observation, SurvivesTheDeathOfItsOwnerOrItsSource) {
    auto mixer = std::make_unique<Mixer>();
    auto parent = std::make_unique<QObject>();
    auto child = std::make_unique<QObject>();
    int childRuns = 0;
    observe(parent.get(), [&] {
        if (mixer->level() != 6) return;
        child.reset();
        parent.reset();
    });
    observe(child.get(), [&] { childRuns += mixer->level() > 0; });
    const Observation outlivesSource([&] { (void)mixer->muted(); });

    mixer->level = 6;
    test::drain();
    EXPECT_EQ(childRuns, 1);
    EXPECT_FALSE(parent);
    mixer.reset();
}

TEST(Observation, ReportsOnlyNewValuesAndDoesNotTrackTheHandler) {
    Mixer mixer;
    QObject view;
    int reads = 0;
    std::vector<bool> changes;
    observeChange(
        &view, [&] { return ++reads, mixer.level() > 10; },
        [&](bool loud) { changes.push_back(loud && !mixer.muted()); });
    for (const int level : {6, 11, 12}) {
        mixer.level = level;
        settle();
    }
    mixer.level = 1;
    settle();
    mixer.muted = true;
    settle();
    EXPECT_EQ(changes, (std::vector{true, false}));
    EXPECT_EQ(reads, 5);
}

// Qt ends the program with exit() from inside its event loop when the display goes. The exit lets the main thread's
// own objects go first, and then a handler registered with atexit ends the session, whose changes still reach what
// observes them while a change before the exit waits for a turn that never comes. The test runs in a program of its
// own.
TEST(Observation, TakesAChangeInAnExitHandlerWhileAChangeBeforeTheExitWaitsForItsTurn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Mixer* const mixer = new Mixer;
            static_cast<void>(new Observation([] { static_cast<void>(mixer->level()); }));
            static_cast<void>(new Observation([] { static_cast<void>(mixer->muted()); }));
            static_cast<void>(std::atexit([] {
                mixer->muted = true;
                std::fputs("taken", stderr);
            }));
            mixer->level = 6;
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the exit, as Qt makes it, is what is tested.
            std::exit(0);
        },
        testing::ExitedWithCode(0), "taken");
}

} // namespace
} // namespace zv
