#pragma once

#include "engine/device/talk_callbacks.h"

#include <atomic>
#include <chrono>
#include <span>
#include <thread>
#include <utility>

namespace zv::test {

/// Talk callbacks made in generations, for tests that replace them while a thread steps: each call counts towards
/// its own generation while that is the current one, and as late if a newer one was made current before it ended. A
/// call takes 50 µs, so that a replacement can fall while one runs, which is as late as a call begun after it.
class TalkHookGenerations {
public:
    /// The pull and push callbacks of generation `own`. They must not outlive this object.
    [[nodiscard]] std::pair<TalkPull, TalkPush> hooksOf(int own) {
        const auto called = [this, own] {
            if (generation_.load() == own) ++callsOfCurrent_;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (generation_.load() > own) ++lateCalls_;
        };
        return {TalkPull([called](std::span<float, kTalkBlockSamples>) { return called(), true; }),
                TalkPush([called](std::span<const float, kTalkBlockSamples>) { called(); })};
    }

    /// Makes `next` the current generation, none of its calls counted yet.
    void makeCurrent(int next) {
        callsOfCurrent_ = 0;
        generation_ = next;
    }

    [[nodiscard]] bool currentWasCalled() const { return callsOfCurrent_.load() > 0; }
    [[nodiscard]] int lateCalls() const { return lateCalls_.load(); }

private:
    std::atomic<int> generation_{0};
    std::atomic<int> lateCalls_{0};
    std::atomic<int> callsOfCurrent_{0};
};

} // namespace zv::test
