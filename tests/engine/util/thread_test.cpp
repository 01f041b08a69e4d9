#include "engine/util/thread.h"

#include "support/basics/vector_halves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zv {
namespace {

using namespace std::chrono_literals;

/// Waits until `done` holds, for long enough that only a fault runs out of it; says whether it came to hold.
template <class Done>
bool cameToHold(const Done& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return done();
}

/// The body looks at a copy of the thread's token; stopping the thread must still reach it, and only then. A body
/// whose token never hears the stop is let go after the wait, so that a fault fails here rather than hangs the join.
TEST(StartThread, StopsTheBodysLoopWhenTheThreadIsStoppedAndNotBefore) {
    std::atomic<int> rounds{0};
    std::atomic<bool> letGo{false};
    std::atomic<bool> ended{false};
    std::jthread thread = startThread("zv-test", ThreadPriority::normal, [&](const std::stop_token& stop) {
        while (!stop.stop_requested() && !letGo.load()) {
            rounds.fetch_add(1);
            std::this_thread::sleep_for(1ms);
        }
        ended = true;
    });
    EXPECT_TRUE(cameToHold([&] { return rounds.load() >= 3 || ended.load(); })) << "the body never went round";
    EXPECT_FALSE(ended.load()) << "the body ended after " << rounds.load() << " rounds with no stop asked for";

    thread.request_stop();
    const bool endedOnTheStop = cameToHold([&] { return ended.load(); });
    letGo = true;
    stopThread(thread);
    EXPECT_TRUE(endedOnTheStop) << "the body's token did not hear the thread's stop";
    EXPECT_FALSE(thread.joinable());
}

#if defined(__x86_64__)
/// A thread starts with its starter's vector state: started where the upper halves are left set, as the
/// application's main thread has them, the body must still find them clear, whichever priority it runs at.
TEST(StartThread, StartsTheBodyWithNoUpperVectorHalfLeftSet) {
    if (!test::haveWideVectors()) GTEST_SKIP() << "this processor has no wide vector registers";
    for (const ThreadPriority priority : {ThreadPriority::normal, ThreadPriority::interactive}) {
        std::atomic<int> found{-1};
        test::setAnUpperHalf();
        ASSERT_TRUE(test::upperHalfSet());
        std::jthread thread =
            startThread("zv-test", priority, [&](const std::stop_token&) { found = test::upperHalfSet() ? 1 : 0; });
        stopThread(thread);
        EXPECT_EQ(found.load(), 0) << "the body found an upper half set";
    }
}
#endif

} // namespace
} // namespace zv
