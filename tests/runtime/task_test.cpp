#include "runtime/background.h"
#include "runtime/clock.h"
#include "runtime/scope_exit.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <QThreadStorage>

#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace zv {
namespace {

struct Tasks : testing::Test {
    Task<int> slowly(int value, double seconds) {
        const ScopeExit leave([this] { trace += "left "; });
        co_await clock.sleep(seconds);
        if (value < 0) throw std::range_error("negative");
        co_return value;
    }

    test::ManualClock clock;
    std::string trace;
    TaskScope scope;
};

TEST_F(Tasks, CancellingThrowsAtThePendingAwaitAndAtEveryLaterOneUnlessShielded) {
    const TaskHandle task = scope.start([this]() -> Task<> {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                co_await slowly(1, 600);
            } catch (const Cancelled&) {
                trace += "cancelled ";
            }
        }
        trace += std::to_string(co_await uncancellable(slowly(7, 1)));
    });
    clock.advance(599);
    task.cancel();
    EXPECT_EQ(trace, "") << "never inside cancel";
    test::drain();
    task.cancel();
    EXPECT_EQ(clock.pendingTimers(), 1U);
    clock.advance(1);
    EXPECT_EQ(trace, "left cancelled left cancelled left 7");
    EXPECT_FALSE(task.isRunning());
}

TEST_F(Tasks, TheOwnersDeathDropsSuspendedFramesAndTellsTheirWaiters) {
    auto owner = std::make_unique<TaskScope>();
    const Promise<int> begun = owner->share(slowly(1, 5));
    clock.advance(1);
    const Promise<int> notBegun = owner->share(slowly(2, 5));
    owner.reset();
    EXPECT_EQ(trace, "left ");
    EXPECT_EQ(clock.pendingTimers(), 0U);
    EXPECT_THROW(test::await(begun), Cancelled);
    EXPECT_THROW(test::await(notBegun), Cancelled);
}

TEST_F(Tasks, AnOwnerDestroyedFromInsideItsOwnTaskIsNeverReturnedTo) {
    auto owner = std::make_unique<TaskScope>();
    const auto destroyOwner = [&]() -> Task<> {
        co_await nextTurn();
        owner.reset();
    };
    owner->start([&]() -> Task<> {
        const ScopeExit leave([this] { trace += "left"; });
        co_await destroyOwner();
        trace += "used the dead owner ";
    });
    test::drain();
    EXPECT_EQ(trace, "left");
}

TEST_F(Tasks, ManyWaitersShareOneResultAndOneMayLeave) {
    const Promise<int> shared = scope.share(slowly(7, 2));
    const auto wait = [&]() -> Task<> { trace += std::to_string(co_await shared); };
    scope.start(wait);
    const TaskHandle impatient = scope.start(wait);
    scope.start(wait);
    clock.advance(1);
    impatient.cancel();
    clock.advance(1);
    EXPECT_EQ(trace, "left 77");
    EXPECT_EQ(test::await(shared), 7) << "a late waiter";
}

TEST_F(Tasks, TimeoutsAndGroupsPassOnResultsAndErrors) {
    const auto inTime = scope.share(withTimeout(clock, 3, slowly(1, 2)));
    const auto failed = scope.share(withTimeout(clock, 3, slowly(-1, 2)));
    const auto late = scope.share(withTimeout(clock, 3, slowly(1, 4)));
    std::vector<Task<int>> group;
    group.push_back(slowly(1, 3));
    group.push_back(slowly(2, 2));
    const auto all = scope.share(whenAll(std::move(group)));
    clock.advance(3);
    EXPECT_EQ(test::await(inTime), 1);
    EXPECT_THROW(test::await(failed), std::range_error);
    EXPECT_THROW(test::await(late), TimedOut);
    EXPECT_EQ(test::await(all), (std::vector{1, 2}));
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST_F(Tasks, AFailureIsGivenBackButACancellationGoesOn) {
    const auto succeeded = scope.share(failureOf([this]() -> Task<> { co_await slowly(1, 1); }));
    const auto failed = scope.share(failureOf([this]() -> Task<> { co_await slowly(-1, 1); }));
    const auto cancelled = scope.share(failureOf([this]() -> Task<> {
        co_await slowly(1, 1);
        throw Cancelled();
    }));
    clock.advance(1);
    EXPECT_EQ(test::await(succeeded), nullptr);
    const std::exception_ptr failure = test::await(failed);
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::range_error);
    EXPECT_THROW(test::await(cancelled), Cancelled);
}

TEST_F(Tasks, BackgroundWorkReportsBackAndMayOutliveItsTask) {
    EXPECT_NE(test::await(inBackground([] { return std::this_thread::get_id(); })), std::this_thread::get_id());
    EXPECT_THROW(test::await(inBackground([] { throw std::range_error("far"); })), std::range_error);

    std::promise<void> release;
    auto working = std::make_shared<int>();
    const std::weak_ptr<int> stillWorking = working;
    scope.startNow(inBackground([working = std::move(working), gate = release.get_future()] { gate.wait(); }));
    scope.dropAll();
    release.set_value();
    EXPECT_TRUE(test::spinUntil([&] { return stillWorking.expired(); }));
    test::drain();
}

TEST_F(Tasks, EndingTheWorkerThreadsLetsGoWhatEachKeptAndLaterWorkStillRuns) {
    // As the network keeps its pooled connections, one set for each thread.
    struct Kept {
        std::atomic<int>& ended;
        ~Kept() { ++ended; }
    };
    static std::atomic<int> ended;
    static QThreadStorage<Kept*> kept;
    ended = 0; // Each run of the test counts its own thread, however often the program repeats it.
    test::await(inBackground([] { kept.setLocalData(new Kept{ended}); }));
    ASSERT_EQ(ended, 0) << "the thread is still there, idle";
    detail::endWorkerThreads();
    EXPECT_EQ(ended, 1);
    EXPECT_NE(test::await(inBackground([] { return std::this_thread::get_id(); })), std::this_thread::get_id());
}

TEST(SystemClock, TimersNeverFireEarlyAndMayCancelThemselves) {
    Clock& clock = systemClock();
    const double start = clock.uptime();
    bool neverFired = true;
    const Timer endless = clock.after(1e300, [&] { neverFired = false; });
    int beats = 0;
    Timer timer;
    timer = clock.every(0.0205, [&] {
        EXPECT_GE(clock.uptime() - start, 0.0205 * ++beats);
        if (beats == 3) timer.cancel();
    });
    ASSERT_TRUE(test::spinUntil([&] { return !timer.isActive(); }));
    test::await(clock.sleep(0.05));
    EXPECT_EQ(beats, 3);
    EXPECT_TRUE(neverFired);
}

} // namespace
} // namespace zv
