#include "engine/session/talk_service.h"

#include "support/basics/wait.h"
#include "support/engine/core_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace zv::test {
namespace {

// The service's own thread steps while another sets, swaps and clears its callbacks, a card runs, and at last the
// service stops and goes with callbacks in place.
TEST(TalkService, NeverCallsCallbacksOnceTheyAreReplacedOrClearedWhileItSteps) {
    CoreRig rig;
    std::optional<TalkService> service(std::in_place, zv_pc_cfg{}, *rig.perf);
    std::atomic<int> generation{0};
    std::atomic<int> lateCalls{0};
    std::atomic<int> callsOfThisGeneration{0};
    const auto hooksOf = [&](int own) {
        const auto called = [&, own] {
            if (generation.load() == own) ++callsOfThisGeneration;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (generation.load() > own) ++lateCalls;
        };
        return std::pair{TalkPull([called](std::span<float, kTalkBlockSamples>) { return called(), true; }),
                         TalkPush([called](std::span<const float, kTalkBlockSamples>) { called(); })};
    };
    std::jthread card([&](const std::stop_token& stop) {
        for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
            rig.runCard(CoreRig::kBufferFrames);
        }
    });
    for (int next = 1; next <= 60; ++next) {
        if (next % 3 == 0) {
            service->setCallbacks({}, {});
            generation = next;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto [pull, push] = hooksOf(next);
        service->setCallbacks(std::move(pull), std::move(push));
        callsOfThisGeneration = 0;
        generation = next;
        ASSERT_TRUE(waitUntil([&] { return callsOfThisGeneration.load() > 0; })) << next;
    }
    service->stop();
    service.reset();
    card.request_stop();
    card.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

} // namespace
} // namespace zv::test
