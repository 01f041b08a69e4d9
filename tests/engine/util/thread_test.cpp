#include "engine/util/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zv {
namespace {

/// The body looks at a copy of the thread's token; stopping the thread must still reach it, at once and only then.
TEST(StartThread, StopsTheBodysLoopWhenTheThreadIsStoppedAndNotBefore) {
    std::atomic<int> rounds{0};
    std::atomic<bool> ended{false};
    std::jthread thread = startThread("zv-test", ThreadPriority::normal, [&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            rounds.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ended = true;
    });
    while (rounds.load() < 3) std::this_thread::yield();
    EXPECT_FALSE(ended.load());

    stopThread(thread);
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(thread.joinable());
}

} // namespace
} // namespace zv
