#include "e2e/engine/studio.h"
#include "engine/session/core/performer_status.h"
#include "standins/relay/relay.h"
#include "support/tls/test_ca.h"

#include <chrono>
#include <utility>

namespace zv::test {
namespace {

/// A session whose producer is reached through a relay, which the tests then move to another.
class RelayMove : public Studio {
protected:
    /// Starts the session through `relay`, and waits for its first take.
    void startThrough(const standin::Relay& relay, standin::ProducerSwitches switches = {},
                      standin::ProducerOptions options = {}) {
        options.link = through(relay);
        producer.emplace(std::move(options), switches);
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

// Moved on again before the first node it left has handed on what the performer sent there, the producer still reads
// that node: the take that only it carries comes from there, though nobody asked for it again. That node holds it
// through both moves, as long as they take on a busy machine, which may be longer than a producer gives a node that has
// died. On a busy machine a move also drops what the performer's transport still queued, and a frame may miss its
// deadline, for the producer to ask for as any gap: it asks once it has heard the first node out, and the take is
// whole.
TEST_F(RelayMove, TheProducerHearsEachNodeItLeftWhenItMovesAgainBeforeTheFirstHasEnded) {
    standin::Relay first(node());
    const standin::Relay second(node());
    const standin::Relay third(node());
    startThrough(first, {.asksForGaps = false}, {.leftLinkSeconds = std::chrono::duration<double>(kPatience).count()});
    first.setFaults({.tcpFrozen = true});
    const std::uint64_t sent = snapshot().take_frames;
    ASSERT_TRUE(waitForSnapshot([&](const zv_pc_snap& state) { return state.take_frames > sent + kSecond / 2; }));

    for (const standin::Relay* relay : {&second, &third}) {
        const int resumed = producer->performer().sessionsResumed;
        producer->moveTo(through(*relay));
        ASSERT_EQ(zv_pc_relay_ru(engine.get(), producer->address(), "", false), 0);
        ASSERT_TRUE(waitUntil([&] { return producer->performer().sessionsResumed == resumed + 1; }));
    }
    const std::uint64_t resent = producer->take().resentFrames;
    first.setFaults({});
    EXPECT_TRUE(waitUntil([&] { return producer->performer().takeFramesOnLeftLinks.contains(1); }));
    EXPECT_TRUE(waitForMoreTake(kSecond / 2));
    EXPECT_EQ(producer->take().resentFrames, resent);
    producer->set(&standin::ProducerSwitches::asksForGaps, true);
    EXPECT_TRUE(waitUntil([&] { return producer->take().isWhole(); }));
    EXPECT_EQ(producer->performer().sessionsOpened, 1);
}

} // namespace
} // namespace zv::test
