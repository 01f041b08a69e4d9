#pragma once

#include "engine/session/engine.h"
#include "standins/impairer/impairer.h"
#include "standins/producer/producer.h"
#include "standins/relay/relay.h"
#include "support/basics/temp_folder.h"
#include "support/system/namespaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace zv::test {

/// The whole engine on a machine of its own, joined by an impairable path to another on which a relay
/// and a producer run. A test begins with `if (!inRelayNamespaces()) return;`.
class RelayedSession {
public:
    /// The producer uses the same transport. Nothing connects before `startEngine`.
    explicit RelayedSession(int transport, standin::ProducerOptions producerOptions = {});
    /// Prints the engine's log after a failure.
    ~RelayedSession();

    void startEngine();
    void stopEngine() { engine_.reset(); }

    [[nodiscard]] zv_pc* engine() const { return engine_.get(); }
    [[nodiscard]] zv_pc_snap snapshot() const;
    [[nodiscard]] std::string log() const;

    [[nodiscard]] bool waitForLog(const std::string& text) const;
    [[nodiscard]] bool waitForPath(zv_link_path path) const;
    /// Until the producer has that much more of the take.
    [[nodiscard]] bool waitForMoreTake(double seconds) const;
    /// Until the card has run that much longer, whatever the link does.
    void letCardRun(double seconds) const;

    /// Waits until the producer has the take's first `seconds` without a gap, stops the engine, and
    /// compares them bit for bit with the blackbox.
    [[nodiscard]] testing::AssertionResult takeEndsAsCaptured(double seconds);
    /// With the engine stopped: the tags that the blackbox filed under the session, from its first to its last.
    [[nodiscard]] zv_range recordedTags(std::uint64_t session) const;

private:
    TempFolder folder_;
    zv_log_ptr log_;
    NetworkNamespace performersMachine_;

public:
    standin::Impairer path;
    standin::Relay relay;
    standin::Producer producer;
    zv_pc_cfg config;

private:
    zv_pc_ptr engine_;
};

inline constexpr const char* kRelayAddress = "relay.zolvane.test:443";
/// The same relay under a name that its certificate lacks.
inline constexpr const char* kRelayAlias = "alias.zolvane.test:443";

[[nodiscard]] bool inRelayNamespaces();

} // namespace zv::test
