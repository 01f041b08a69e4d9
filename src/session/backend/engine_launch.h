#pragma once

/// From an `EngineConfig` to a running engine.

#include "engine/session/engine.h"
#include "session/backend/engine_config.h"

#include <atomic>
#include <memory>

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
