#include "e2e/links/relayed_session.h"
#include "engine/link/connect.h"
#include "engine/udp/verdict_memory.h"
#include "os/files.h"
#include "support/basics/wait.h"

namespace zv::test {
namespace {

TEST(UdpLeg, GivesWayToTcpWithoutAReconnectAndIsRememberedForIt) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(ZV_XT_AUTO);
    session.producer.set(&standin::ProducerSwitches::rolling, true);
    session.startEngine();
    ASSERT_TRUE(session.waitForPath(zv_link_path::udpLive));
    EXPECT_EQ(session.log().find("гонка портов без ответа"), std::string::npos) << "found within the race's 3 s";
    // A verdict needs a peer that has echoed a question, and the first is asked after 2 s.
    ASSERT_TRUE(session.waitForMoreTake(2));
    EXPECT_GT(session.relay.observed().legDatagrams, 0U);

    session.path.set({.udpBlocked = true});
    ASSERT_TRUE(session.waitForPath(zv_link_path::udpStandby));
    session.producer.set(&standin::ProducerSwitches::rolling, false);
    EXPECT_TRUE(session.takeEndsAsCaptured(4));
    EXPECT_EQ(session.relay.observed().pairs, 1U);
    EXPECT_TRUE(os::readFile(VerdictMemory::configuredPath()).value_or("").starts_with("v2\t10.8.0.1|10.8.0.2\t1\t"));

    session.startEngine();
    EXPECT_TRUE(session.waitForLog("уже глушил UDP после старта"));
    session.path.set({});
    EXPECT_TRUE(session.waitForLog("живое → UDP (по вердикту"));
}

TEST(UdpLeg, CarriesControlOverTheKoStreamWhileTcpIsFrozen) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(ZV_XT_AUTO);
    session.startEngine();
    ASSERT_TRUE(session.waitForPath(zv_link_path::udpLive));

    session.path.set({.tcpBlocked = true});
    zv_pc_blob_send(session.engine(), "blob.stuck");
    ASSERT_TRUE(session.waitForLog("дальше потоком поверх UDP"));
    zv_pc_blob_send(session.engine(), "blob.later");
    const auto lines = [&] { return session.producer.performer().blobLines; };
    ASSERT_TRUE(waitUntil([&] { return !lines().empty(); }));
    EXPECT_EQ(lines(), std::vector<std::string>{"blob.later"});
    EXPECT_GT(session.producer.linkStatus().framesOverKoStream, 0U);

    session.path.set({});
    EXPECT_TRUE(session.waitForLog("К и О опять по TCP"));
    EXPECT_TRUE(waitUntil([&] { return lines().size() == 2; }));
    EXPECT_EQ(session.relay.observed().pairs, 1U);
}

TEST(UdpLeg, LetsNoReplayedReflectedOrAlteredPacketIntoTheSession) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(ZV_XT_UDP, {.opus = true});
    session.relay.setFaults({.tampering = true});
    session.startEngine();
    ASSERT_TRUE(session.waitForPath(zv_link_path::udpLive));
    EXPECT_TRUE(session.waitForLog("отброшено кадров на приёме"));
    EXPECT_TRUE(session.takeEndsAsCaptured(1));
    EXPECT_EQ(session.log().find("отвергнуто 0,"), std::string::npos);
    EXPECT_EQ(session.producer.performer().unreadableFrames, 0U);
    EXPECT_EQ(session.relay.observed().pairs, 1U);
}

// The BYE goes by TCP and ends the session at the producer, so the take's last blocks on the leg must have arrived
// before it. Each leave, by Leave or by a quit in turn, has about even odds of coming while a block is on the way.
TEST(UdpLeg, TheTakeReachesTheProducerUpToTheLeave) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(ZV_XT_AUTO);
    session.producer.set(&standin::ProducerSwitches::rolling, true);
    for (int leave = 1; leave <= 8; ++leave) {
        session.startEngine();
        ASSERT_TRUE(session.waitForPath(zv_link_path::udpLive));
        ASSERT_TRUE(session.waitForMoreTake(0.5));
        const std::uint64_t left = session.producer.performer().session;
        if (leave % 2 == 0) {
            ASSERT_EQ(zv_pc_detach(session.engine()), 0);
            ASSERT_TRUE(waitUntil([&] { return session.producer.performer().byes == leave; }));
        }
        session.stopEngine();
        ASSERT_EQ(session.producer.performer().byes, leave);
        const standin::TakeAssembly take = session.producer.take(left);
        const zv_range recorded = session.recordedTags(left);
        EXPECT_EQ(take.t0, recorded.from) << "leave " << leave;
        EXPECT_EQ(take.end(), recorded.to) << "leave " << leave;
        EXPECT_TRUE(take.isWhole()) << "leave " << leave;
    }
}

} // namespace
} // namespace zv::test
