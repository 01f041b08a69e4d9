#include "engine/session/talk_service.h"

#include "support/basics/wait.h"
#include "support/engine/core_rig.h"
#include "support/engine/talk_hook_generations.h"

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
    TalkHookGenerations hooks;
    CoreRig rig;
    std::optional<TalkService> service(std::in_place, zv_pc_cfg{}, *rig.perf);
    std::jthread card([&](const std::stop_token& stop) {
        for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
            rig.runCard(CoreRig::kBufferFrames);
        }
    });
    for (int next = 1; next <= 60; ++next) {
        if (next % 3 == 0) {
            service->setCallbacks({}, {});
            hooks.makeCurrent(next);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto [pull, push] = hooks.hooksOf(next);
        service->setCallbacks(std::move(pull), std::move(push));
        hooks.makeCurrent(next);
        ASSERT_TRUE(waitUntil([&] { return hooks.currentWasCalled(); })) << next;
    }
    service->stop();
    service.reset();
    card.request_stop();
    card.join();
    EXPECT_EQ(hooks.lateCalls(), 0);
}

} // namespace
} // namespace zv::test
