#pragma once

/// From an `EngineConfig` to a running engine.

#include "engine/session/engine.h"
#include "session/backend/engine_config.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zv {

/// The talkback's way in and out of the engine. Both run on the engine's talk thread, and must own what they use:
/// a launch that is under way keeps its copies until it has ended.
struct TalkHooks {
    TalkPull pull;
    TalkPush push;
};

/// The rate of the simulated card, which like a real card's outlasts the engines that run on it.
using SimulatedCardRate = std::shared_ptr<std::atomic<std::uint32_t>>;

/// An engine with what must outlive it.
struct StartedEngine {
    SimulatedCardRate simulatedRate;
    zv_log_ptr log;
    zv_pc_ptr core; ///< null when the start failed
    int code = 0;
};

/// Where a launch on a worker thread leaves the engine that it made, for the thread that started it. Shared by the
/// two, and outliving both.
///
/// At the process's end no event loop hands the engine over, and a launch that ends then would leave it running
/// through the exit, with its session, card and recording open. The starter gives it up instead, and then the
/// engine is stopped, by whichever of the two has it, as a quit stops a running one.
class LaunchHandover {
public:
    /// The worker thread, once the launch has ended. Stops the engine when it has been given up.
    void leave(std::unique_ptr<StartedEngine> started);
    /// The starting thread, once the worker has left the engine: the launch's record, whose engine is null when
    /// the launch failed or was given up.
    [[nodiscard]] std::unique_ptr<StartedEngine> take();
    /// The starting thread: nobody will take the engine. Waits at most `patience` for the launch to end, so that
    /// its engine has stopped on return; false when the launch had not ended by then, and stops its engine itself.
    bool abandon(std::chrono::milliseconds patience);

private:
    std::mutex mutex_;
    std::condition_variable left_;
    std::unique_ptr<StartedEngine> started_;
    bool ended_ = false;
    bool abandoned_ = false;
};

/// Whether the engine knows the network stack and the transport that are named.
[[nodiscard]] bool namesKnownNetwork(const EngineConfig& config);

/// Whether a launch is still wanted; once set, a launch that waits for its card to come back gives up.
using LaunchGivenUp = std::shared_ptr<std::atomic<bool>>;

/// May take seconds, or as long as a card that went during the start stays away; any thread.
[[nodiscard]] std::unique_ptr<StartedEngine>
launchEngine(const EngineConfig& config, const std::optional<TalkHooks>& talk, const std::string& initParams,
             SimulatedCardRate simulatedRate, LaunchGivenUp givenUp, std::function<void()> beforeCard);

/// Attaches the session that `config` describes to a running engine.
[[nodiscard]] bool coreAttach(zv_pc* engine, const EngineConfig& config, const std::optional<TalkHooks>& talk);

/// Puts the card that `config` names back to `rate`.
void restoreCardRate(const EngineConfig& config, std::uint32_t rate, const SimulatedCardRate& simulatedRate);

} // namespace zv
