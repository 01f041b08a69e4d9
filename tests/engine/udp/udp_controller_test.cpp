#include "engine/udp/udp_controller.h"

#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "engine/wire/audio_frames.h"
#include "os/files.h"
#include "standins/link_end/listener.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/link/relayed_pair.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/scoped_variable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zv {
namespace {

using standin::Relay;
using test::atMs;

struct PairOnUdp : test::RelayedPair {
    explicit PairOnUdp(const Relay& relay) : RelayedPair(relay, ZV_XT_AUTO, ZV_XT_UDP) {}

    bool waitForUdp() {
        return pumpUntil([this] { return performer.end.status().liveOnUdp && producer.end.status().liveOnUdp; });
    }

    /// Sends a take of 256 frames and waits for it, in as many pieces as its path makes.
    bool deliverTake(std::size_t pieces) {
        const std::size_t before = producer.count(FrameType::take);
        performer.end.send(kClassTake, test::takeFrame(0, 256));
        return pumpUntil([&] { return producer.count(FrameType::take) == before + pieces; });
    }
};

TEST(UdpController, RefusesWhatAHostileRelayReplaysReflectsOrAlters) {
    Relay relay(test::relayOptions());
    PairOnUdp pair(relay);
    ASSERT_TRUE(pair.waitForUdp());
    relay.setFaults({.tampering = true});
    ASSERT_TRUE(pair.deliverTake(2));
    ASSERT_TRUE(pair.pumpUntil([&] {
        const auto producer = pair.producer.end.status();
        const auto performer = pair.performer.end.status();
        return producer.refusedDatagrams >= 4 && producer.refusedEnvelopes >= 4 && performer.refusedDatagrams >= 2 &&
               performer.refusedEnvelopes >= 2;
    }));
    EXPECT_EQ(pair.producer.received.size(), 2U);
    EXPECT_TRUE(pair.performer.received.empty());
    EXPECT_EQ(relay.observed().pairs, 1U);
}

TEST(UdpController, StartsAfreshOnEachConnectionAndUsesWhicheverPathWorks) {
    Relay relay(test::relayOptions());
    PairOnUdp pair(relay);
    ASSERT_TRUE(pair.waitForUdp());
    relay.dropConnections();
    ASSERT_TRUE(pair.pumpUntil([&] { return relay.observed().pairs == 2 && pair.performer.end.status().links == 2; }));
    ASSERT_TRUE(pair.waitForUdp());

    relay.setFaults({.tcpFrozen = true});
    EXPECT_TRUE(pair.deliverTake(2));
    relay.setFaults({.udpBlocked = true});
    ASSERT_TRUE(pair.pumpUntil([&] { return !pair.performer.end.status().liveOnUdp; }));
    EXPECT_TRUE(pair.deliverTake(1));
}

TEST(UdpController, FollowsAChangeOfAddressToANewSocket) {
    if (!test::inOwnNamespaces()) return;
    const test::TempFolder folder;
    const zv_log_ptr log = zv_log_open(folder / "log", false);
    Relay relay(test::relayOptions());
    auto options = test::relayedEnd(test::addressOf(relay), ZV_XT_AUTO);
    options.log = log.get();
    test::RelayedPair pair(options, test::relayedEnd(test::addressOf(relay), ZV_XT_AUTO, SealRole::performer));
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.performer.end.status().liveOnUdp; }));

    test::mustRun({"ip", "address", "add", "10.9.9.9/32", "dev", "lo"});
    ASSERT_TRUE(pair.pumpUntil(
        [&] { return os::readFile(folder / "log")->find("адрес интерфейса сменился") != std::string::npos; }));
    pair.performer.end.send(kClassTake, test::takeFrame(0, 256));
    EXPECT_TRUE(pair.pumpUntil([&] { return pair.producer.count(FrameType::take) == 2; }));
}

// The pieces of one take go to the kernel together, four at a time at most: each arrives whole, in its order, up to
// the 1,024 frames that one TAKE frame holds at most.
TEST(UdpController, DeliversEveryPieceOfATakeInOrderHoweverManyGoTogether) {
    Relay relay(test::relayOptions());
    PairOnUdp pair(relay);
    ASSERT_TRUE(pair.waitForUdp());
    std::uint64_t tag = 0;
    for (const std::uint32_t frames : {128U, 256U, 640U, 1024U}) {
        SCOPED_TRACE(frames);
        const std::size_t pieces = (frames + 127) / 128;
        const std::size_t before = pair.producer.count(FrameType::take);
        pair.performer.end.send(kClassTake, test::takeFrame(tag, frames));
        ASSERT_TRUE(pair.pumpUntil([&] { return pair.producer.count(FrameType::take) == before + pieces; }));

        std::vector<std::uint64_t> firsts;
        for (const auto& received : pair.producer.received) {
            if (received.type != FrameType::take) continue;
            zv_audio_msg audio;
            ASSERT_EQ(zv_dec_audio({.type = received.type, .seq = received.seq, .payload = received.payload}, audio),
                      0);
            if (audio.index < tag) continue;
            // The samples count up from twice the take's tag, two to a frame.
            std::vector<float> samples(2 * audio.frames);
            std::memcpy(samples.data(), audio.pcm.data(), audio.pcm.size());
            for (std::size_t at = 0; at < samples.size(); ++at)
                ASSERT_EQ(samples[at], static_cast<float>(2 * audio.index + at)) << audio.index;
            firsts.push_back(audio.index);
        }
        std::vector<std::uint64_t> expected;
        for (std::uint64_t first = tag; first < tag + frames; first += 128) expected.push_back(first);
        EXPECT_EQ(firsts, expected);
        tag += frames;
    }
}

TEST(UdpController, StaysOnTcpWithARelayThatGivesNoTicket) {
    for (const bool isOld : {true, false}) {
        Relay::Options options = test::relayOptions();
        options.isOld = isOld;
        options.udpPorts = 0;
        Relay relay(options);
        PairOnUdp pair(relay);
        ASSERT_TRUE(pair.link());
        EXPECT_TRUE(pair.deliverTake(1));
        EXPECT_EQ(relay.observed().helloLines.contains(std::string("ZOLVANE-RELAY 1 ") + test::kRelayToken + " B"),
                  isOld);
    }
}

TEST(UdpLeg, RacesOnScheduleIgnoresStrangersAndTriesAgainAfterAMinute) {
    const os::FileDescriptor silentRelay = standin::bindUdp("127.0.0.1", 0);
    zv_udp leg;
    ASSERT_EQ(zv_udp_open(leg, {.address = "127.0.0.1"}), 0);
    EXPECT_EQ(zv_udp_ticket(leg, "relay.test", {.ports = {1}}, atMs(0)), -1);
    ASSERT_EQ(zv_udp_ticket(leg, "127.0.0.1", {.ports = {standin::portOf(silentRelay)}}, atMs(0)), 0);

    std::vector<int> hellos;
    for (int ms = 0; ms <= 63100; ms += 100) {
        zv_udp_pump(leg, atMs(ms));
        if (leg.counters.raceHellos > hellos.size()) hellos.push_back(ms);
        EXPECT_EQ(leg.race.state == RaceState::failed, ms >= 3000 && ms < 63000) << ms;
    }
    EXPECT_EQ(hellos, (std::vector{0, 200, 600, 1000, 1400, 1800, 2200, 2600, 63100}));

    const sockaddr_in own = *localAddressOf(leg.socket.get());
    sendto(openUdpSocket().get(), "stranger", 8, 0, asGeneric(own), sizeof own);
    EXPECT_TRUE(test::waitUntil([&] { return zv_udp_pump(leg, atMs(63100)) == 0 && leg.counters.foreign == 1; }));
    EXPECT_EQ(leg.counters.received, 0U);
}

TEST(VerdictMemory, KeepsTheValidVerdictsOfTheLastDay) {
    const test::TempFolder folder;
    const auto path = folder / "cache/verdicts.tsv";
    ASSERT_FALSE(os::writeFileAtomically(path, "v2\tkept\t2\t13601\nv2\told\t1\t13600\nv2\tfuture\t1\t100061\n"
                                               "v2\tstep\t6\t100000\nv1\tversion\t1\t100000\nnoise\n"));
    VerdictMemory memory;
    memory.load(path, 100000);
    EXPECT_EQ(memory.size(), 1);
    EXPECT_EQ(memory.stepOf("kept", 100001), 0);
    memory.remember("kept", 1, 100005);
    ASSERT_FALSE(memory.save());
    EXPECT_EQ(os::readFile(path), "v2\tkept\t2\t100005\n");

    for (int i = 0; i < 8; ++i) memory.remember(std::to_string(i), 1, 100005);
    EXPECT_FALSE(memory.forget("kept"));
    const test::ScopedVariable off("ZV_UDP_VERDICT_FILE", "off");
    EXPECT_TRUE(VerdictMemory::configuredPath().empty());
}

TEST(VerdictMemory, StartsEmptyFromWhateverStandsInTheFilesPlaceAndLeavesItThere) {
    const test::TempFolder folder;
    const auto path = folder / "cache/verdicts.tsv";
    test::expectEachReadAsNothing(path, [&] {
        VerdictMemory memory;
        memory.load(path, 100000);
        return memory.size() == 0;
    });
}

TEST(FaultDrill, RepeatsAMuteAfterEachReturnToUdp) {
    const test::ScopedVariable mute("ZV_TEST_UDP_MUTE", "2,3,10,3");
    FaultDrill drill = FaultDrill::fromEnvironment();
    std::vector<int> starts;
    for (int second = 0; second < 100; ++second) {
        if (drill.startMuteIfDue(atMs(0), atMs(1000 * second))) starts.push_back(second);
        drill.noteReturn(atMs(1000 * second));
    }
    EXPECT_EQ(starts, (std::vector{2, 15, 28}));
}

} // namespace
} // namespace zv
