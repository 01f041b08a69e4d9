#include "e2e/engine/studio.h"
#include "engine/session/core/performer_status.h"
#include "standins/relay/relay.h"
#include "support/tls/test_ca.h"

namespace zv::test {
namespace {

/// A session whose producer is reached through a relay, which the tests then move to another.
class RelayMove : public Studio {
protected:
    /// Starts the session through `relay`, and waits for its first take.
    void startThrough(const standin::Relay& relay) {
        producer.emplace(standin::ProducerOptions{.link = through(relay)});
        config.relay_token = kToken;
        config.relay_plain = true;
        startEngine();
        EXPECT_TRUE(waitForMoreTake(1));
    }

    static standin::LinkEnd::Options through(const standin::Relay& relay) {
        return {.relay = "127.0.0.1:" + std::to_string(relay.port()), .token = kToken, .transport = ZV_XT_TCP_PLAIN};
    }

    static constexpr const char* kToken = "token-of-the-room";
};

standin::Relay::Options node() {
    const TestCertificate certificate = TestCa::shared().issue({"127.0.0.1"});
    return {.certificatePem = certificate.certificatePem, .keyPem = certificate.keyPem};
}

TEST_F(RelayMove, ResumesTheSessionOnTheOtherNode) {
    const standin::Relay first(node());
    const standin::Relay second(node());
    startThrough(first);

    producer->moveTo(through(second));
    EXPECT_EQ(zv_pc_relay_ru(engine.get(), producer->address(), "", false), 0);
    EXPECT_TRUE(waitForMoreTake(kSecond));
    EXPECT_TRUE(waitUntil([&] { return producer->take().isWhole(); }));
    EXPECT_EQ(zv_pc_relay_gen(engine.get()), 1U);
    EXPECT_EQ(producer->performer().sessionsResumed, 1);
    EXPECT_EQ(second.observed().pairs, 1U);
}

TEST_F(RelayMove, TheProducerHearsTheNodeItLeftUntilThePerformerGoesOrForAWhile) {
    const standin::Relay first(node());
    const standin::Relay second(node());
    startThrough(first);
    const auto reportedTake = [this] {
        const std::optional<zv_stat> stat = producer->performer().stat;
        return stat ? stat->values[performer_stat::takeFrames] : 0;
    };

    // Until it is told of the move the performer reports where it is, and each report goes only once.
    producer->moveTo(through(second));
    const std::uint64_t beforeMove = reportedTake();
    EXPECT_TRUE(waitUntil([&] { return reportedTake() > beforeMove; }));
    // Told nothing, it would stay there; a node that the performer never leaves is left all the same.
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.linked == 0; }));

    EXPECT_EQ(zv_pc_relay_ru(engine.get(), producer->address(), "", false), 0);
    EXPECT_TRUE(waitForMoreTake(kSecond));
    EXPECT_EQ(producer->performer().sessionsResumed, 1);
}

} // namespace
} // namespace zv::test
