#include "engine/link/datagram_queue.h"

#include "engine/link/rate_ladder.h"
#include "os/crypto.h"
#include "support/link/frames.h"
#include "support/system/broken_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace zv {
namespace {

using test::atMs;
using test::Bytes;

struct Queue : zv_dgq {
    Queue() {
        zv_dgq_init(*this, [this](TrafficClass, ByteView payload, Ticks) { lost.push_back(test::copyOf(payload)); });
    }

    template <typename Write>
    static Bytes written(Write write) {
        QueueMessage out;
        return test::copyOf(ByteView(out).first(write(out)));
    }
    Bytes send(TrafficClass trafficClass, ByteView payload, double ms, Ticks deadline = 0) {
        return written(
            [&](ByteSpan out) { return zv_dgq_send(*this, trafficClass, payload, deadline, atMs(ms), out); });
    }
    Bytes write(std::size_t (*writer)(zv_dgq&, Ticks, ByteSpan), double ms) {
        return written([&](ByteSpan out) { return writer(*this, atMs(ms), out); });
    }
    Bytes retransmit(double ms) {
        zv_dgq_poll(*this, atMs(ms));
        return write(zv_dgq_retx, ms);
    }
    int receive(ByteView message, double ms) {
        ByteView payload;
        return zv_dgq_on_data(*this, message, atMs(ms), payload);
    }
    int acknowledge(std::uint32_t highest, std::uint64_t map, double ms) {
        std::array<std::uint8_t, kQueueRideBytes> ride{};
        ByteWriter(ride).u32(highest).u64(map);
        return zv_dgq_on_ack_ride(*this, ride, atMs(ms));
    }

    std::vector<Bytes> lost;
};

TEST(DatagramQueue, RetransmitsUnderTheSameIdWhatOthersHaveOvertaken) {
    Queue sender, receiver;
    EXPECT_TRUE(sender.send(kClassTake, Bytes(1142), 0).empty());
    const Bytes first = sender.send(kClassTake, Bytes{0xa0}, 0);
    EXPECT_EQ(first, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0xa0}));
    for (std::uint8_t payload = 0xa1; payload <= 0xa3; ++payload) sender.send(kClassTake, Bytes{payload}, 0);
    EXPECT_EQ(sender.acknowledge(4, 1, 20), -1);
    ASSERT_EQ(sender.acknowledge(3, 0b0011, 20), 0);

    const Bytes again = sender.retransmit(20);
    EXPECT_EQ(again, (Bytes{1, 4, 0, 0, 0, 0, 0, 0, 0, 0xa0}));
    EXPECT_TRUE(sender.retransmit(22).empty()) << "two behind may only be out of order";
    EXPECT_EQ(sender.retransmit(23), (Bytes{1, 5, 0, 0, 0, 1, 0, 0, 0, 0xa1}));
    EXPECT_EQ(receiver.receive(again, 30), 1);
    EXPECT_EQ(receiver.receive(first, 31), 0);
}

TEST(DatagramQueue, RefusesAnAcknowledgementOfANumberNeverSentAnywhereInTheWrap) {
    Queue nothingSent;
    EXPECT_EQ(nothingSent.acknowledge(0x8000'0000, 1, 0), -1) << "before the first send";

    Queue sender;
    for (std::uint8_t payload = 0; payload < 4; ++payload) sender.send(kClassTake, Bytes{payload}, 0);
    const struct {
        const char* what;
        std::uint32_t highest;
    } impossible[] = {
        {"the next", 4},
        {"just under half a wrap ahead", 0x8000'0003},
        {"half a wrap ahead", 0x8000'0004},
        {"three quarters ahead", 0xc000'0000},
        {"one before the first", 0xffff'ffff},
    };
    for (const auto& c : impossible) EXPECT_EQ(sender.acknowledge(c.highest, 1, 10), -1) << c.what;
    EXPECT_EQ(sender.counters.malformed, std::size(impossible));
    EXPECT_FALSE(sender.highestAcknowledged);
    EXPECT_EQ(sender.inFlight, 4U);
    EXPECT_EQ(sender.acknowledge(3, 0b1111, 10), 0);
    EXPECT_EQ(sender.inFlight, 0U);
}

TEST(DatagramQueue, AcknowledgesAGapAtOnceAndRepeatsTheLastAcknowledgement) {
    Queue sender, receiver;
    std::vector<Bytes> messages;
    while (messages.size() < 7) messages.push_back(sender.send(kClassTake, Bytes{1}, 0));
    for (const int sequence : {0, 1, 2, 4, 5}) receiver.receive(messages[sequence], 0);
    EXPECT_TRUE(receiver.write(zv_dgq_ack, 1).empty());
    receiver.receive(messages[6], 2);
    Bytes expected{2, 6, 0, 0, 0, 0b1110111};
    expected.resize(kQueueAckBytes);

    std::vector<int> times;
    for (int ms = 2; ms < 400; ++ms) {
        if (receiver.write(zv_dgq_ack, ms) == expected) times.push_back(ms);
    }
    EXPECT_EQ(times, (std::vector{2, 52, 102}));
}

TEST(DatagramQueue, ForgetsTheEmptyPathsDelayOnceItsWindowsHaveAllPassed) {
    Queue receiver;
    const auto arrive = [&](double ms, std::uint32_t delayMs) {
        zv_dgq_owd_rx(receiver, zv_dgq_ts(atMs(ms)) - delayMs, atMs(ms));
    };
    for (double ms = 1000; ms < 5000; ms += 100) arrive(ms, 100);
    EXPECT_EQ(zv_dgq_owd_q(receiver), 0);

    // Live audio went over TCP for longer than the ring remembers; it comes back on a longer path.
    for (double ms = 500'000; ms < 504'000; ms += 100) arrive(ms, 150);
    EXPECT_EQ(zv_dgq_owd_q(receiver), 0) << "the old path's delay is older than 300 s";

    for (double ms = 510'000; ms < 512'000; ms += 100) arrive(ms, 180);
    EXPECT_EQ(zv_dgq_owd_q(receiver), 30) << "a queue on the new path still shows";
}

TEST(DatagramQueue, ProbesAStallAndThenRationsOldTakes) {
    Queue sender;
    for (int i = 0; i < 3; ++i) sender.send(kClassTake, Bytes{2}, 0);
    sender.send(kClassMinus, Bytes{1}, 0);
    EXPECT_TRUE(sender.retransmit(400).empty());
    ASSERT_TRUE(sender.stalled);
    EXPECT_EQ(sender.write(zv_dgq_probe, 400), (Bytes{3, 4, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_TRUE(sender.write(zv_dgq_probe, 499).empty());
    EXPECT_FALSE(sender.write(zv_dgq_probe, 500).empty());

    sender.acknowledge(5, 0b11, 520);
    EXPECT_EQ(sender.retransmit(520).back(), 1) << "the backing track goes first";
    EXPECT_EQ(sender.retransmit(520).back(), 2);
    EXPECT_TRUE(sender.retransmit(520).empty());
    EXPECT_FALSE(sender.retransmit(590).empty());
}

TEST(DatagramQueue, ReportsThePlainFrameOfWhatItGivesUp) {
    Queue sender;
    zv_dgq_pace(sender, true);
    QueueMessage out;
    zv_dgq_send_sealed(sender, kClassTake, Bytes{0xee}, Bytes{1}, atMs(100), atMs(0), out);
    zv_dgq_send_sealed(sender, kClassTake, Bytes{0xee}, Bytes{2}, 0, atMs(0), out);
    for (int i = 0; i < 3; ++i) sender.write(zv_dgq_ping, 0);
    sender.acknowledge(4, 1, 100);
    EXPECT_EQ(sender.retransmit(100).back(), 0xee);
    EXPECT_EQ(sender.lost, std::vector<Bytes>{Bytes{1}}) << "past its deadline";
    EXPECT_EQ(zv_dgq_flush_lost(sender, atMs(101)), 1U);
    EXPECT_EQ(sender.lost, (std::vector{Bytes{1}, Bytes{2}}));
    EXPECT_EQ(sender.inFlight, 0U);
}

TEST(DatagramQueue, RefusesALostHookThatSendsOverTheBytesItIsGiven) {
    Queue sender;
    sender.send(kClassTake, Bytes{0xa0}, 0);
    std::size_t resent = 0;
    sender.onLost = [&](TrafficClass trafficClass, ByteView payload, Ticks now) {
        resent = sender.send(trafficClass, Bytes{0xa1}, ticksToMs(now)).size();
        sender.lost.push_back(test::copyOf(payload));
    };
    EXPECT_BROKEN_RULE(zv_dgq_flush_lost(sender, atMs(101)),
                       "the lost hook of a datagram queue must not call the queue", {
                           EXPECT_EQ(resent, 0U);
                           EXPECT_EQ(sender.lost, std::vector<Bytes>{Bytes{0xa0}});
                           EXPECT_EQ(sender.send(kClassTake, Bytes{0xa2}, 102).back(), 0xa2) << "the queue still works";
                       });
}

// The digest of all that a sender wrote and gave up over several wraps of its ring, with acknowledgements that
// leave some numbers for losses, late losses, retransmissions and slots taken while still in use, taken with the
// queue whose poll walked every slot: any change to what it notices, or in which order, shows here. The last two
// runs start a little before the sequence numbers wrap, as a queue does after four thousand million of them.
TEST(DatagramQueue, GivesUpAndRetransmitsWhatItAlwaysDidOverSeveralWrapsOfItsRing) {
    const struct {
        bool paced;
        std::uint32_t firstNumber;
        std::uint64_t lost, retransmitted, late, stalls, digest;
    } runs[] = {
        {false, 0, 2282, 5939, 878, 14, 12604066005388522460U},
        {true, 0, 2720, 2092, 2720, 19, 7896700359587608183U},
        {false, 0xffff'ffffU - 4999, 2875, 2961, 1164, 24, 15444912476064689324U},
        {true, 0xffff'ffffU - 4999, 2760, 2064, 2760, 21, 14175812599419393125U},
    };
    std::mt19937 random(35);
    const auto below = [&](std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); };
    for (const auto& run : runs) {
        const bool paced = run.paced;
        Queue sender;
        sender.nextSequence = run.firstNumber;
        sender.sequencesTaken = run.firstNumber;
        zv_dgq_pace(sender, paced);
        Bytes all;
        const auto keep = [&all](const Bytes& bytes) {
            all.push_back(static_cast<std::uint8_t>(bytes.size()));
            all.insert(all.end(), bytes.begin(), bytes.end());
        };
        double ms = 0;
        for (int step = 0; step < 9000; ++step) {
            ms += below(4) == 0 ? 0 : 0.5 * below(8);
            const auto payload = Bytes{static_cast<std::uint8_t>(step), static_cast<std::uint8_t>(step >> 8)};
            switch (below(8)) {
            case 0: keep(sender.send(kClassMinus, payload, ms, atMs(ms + below(300)))); break;
            case 1: keep(sender.write(zv_dgq_ping, ms)); break;
            case 2: // Acknowledges a stretch of the newest numbers, with holes.
                if (sender.sequencesTaken > 0 && below(2) == 0) {
                    const std::uint32_t highest = sender.nextSequence - 1 - below(4);
                    sender.acknowledge(highest, random() & random(), ms + below(40));
                }
                break;
            case 3: // A long silence from the receiver, so that whole stretches go.
                if (below(50) == 0) ms += 200 + below(12'000);
                break;
            default: keep(sender.send(kClassTake, payload, ms, atMs(ms + 500))); break;
            }
            if (below(3) == 0) {
                for (Bytes again = sender.retransmit(ms); !again.empty(); again = sender.write(zv_dgq_retx, ms)) {
                    keep(again);
                }
            }
            if (below(3) == 0) keep(sender.write(zv_dgq_probe, ms));
        }
        for (const Bytes& lost : sender.lost) keep(lost);
        const auto& counts = sender.counters;
        const std::uint64_t digest = ByteReader(os::sha256(all)).readBigEndian<std::uint64_t>();
        EXPECT_EQ((std::array{counts.lost, counts.retransmitted, counts.late, counts.stalls, digest}),
                  (std::array{run.lost, run.retransmitted, run.late, run.stalls, run.digest}))
            << "paced " << paced << ", from " << run.firstNumber;
    }
}

TEST(RateCeiling, CutsForAStandingQueueButNotForASpikeOrBelowARateThatWasFine) {
    RateCeiling ceiling;
    RateCeiling::Sender sender{.paced = true, .rate = 400, .demand = 390, .srttMs = 20};
    ceiling.takeReport(40, sender, atMs(0));
    ceiling.takeReport(60, sender, atMs(100));
    EXPECT_EQ(ceiling.value(), 0);
    ceiling.takeReport(60, sender, atMs(300));
    EXPECT_DOUBLE_EQ(ceiling.value(), 340);
    sender.losses = 1;
    ceiling.takeReport(60, sender, atMs(500));
    EXPECT_DOUBLE_EQ(ceiling.value(), 238);

    for (int ms = 700; ms < 4000; ms += 100) ceiling.takeReport(0, sender, atMs(ms));
    EXPECT_EQ(ceiling.value(), 0);
    ceiling.takeReport(90, sender, atMs(4500));
    EXPECT_EQ(ceiling.reason(), RateCeiling::Reason::foreignQueue);
    EXPECT_DOUBLE_EQ(ceiling.value(), kPacingGain * 390);
}

// Cuts for what looked like our own queue bring the rate down to a floor learnt while less was asked of the path; a
// queue that still stands there is someone else's (a busy machine's, say). The take then goes back to the rate that
// pacing gives its demand, and follows it when it grows, instead of waiting out its deadlines at the old floor or
// being cut back to it again and again. Once with a queue that never clears, once with one that clears for a moment
// every second.
TEST(RateCeiling, GivesTheTakeItsDemandBehindAQueueThatIsNotItsOwn) {
    for (const int clearEveryMs : {0, 1000}) {
        SCOPED_TRACE(clearEveryMs);
        RateCeiling ceiling;
        RateCeiling::Sender sender{.paced = true, .demand = 72, .srttMs = 150};
        const auto pace = [&] {
            const double wanted = kPacingGain * sender.demand;
            sender.rate = std::max(kMinDatagramRate, ceiling.value() > 0 ? std::min(wanted, ceiling.value()) : wanted);
        };
        std::map<double, double> lowestByDemand;
        for (int ms = 0; ms < 70'000; ms += 50) {
            if (ms == 2000) sender.demand = 250;
            if (ms == 30'000) sender.demand = 400;
            pace();
            const bool clear = ms < 2000 || (clearEveryMs > 0 && ms % clearEveryMs == 0);
            ceiling.takeReport(clear ? 5 : 80, sender, atMs(ms));
            pace();
            // A few seconds after each rise of the demand for the cuts to find the floor.
            if (const int sinceRise = ms - (ms < 30'000 ? 2000 : 30'000); sinceRise >= 6000) {
                auto [lowest, _] = lowestByDemand.try_emplace(sender.demand, sender.rate);
                lowest->second = std::min(lowest->second, sender.rate);
            }
        }
        EXPECT_EQ(lowestByDemand, (std::map<double, double>{{250, kPacingGain * 250}, {400, kPacingGain * 400}}));
        EXPECT_EQ(ceiling.reason(), RateCeiling::Reason::foreignQueue);
        // Counted once for each demand it was set to, not again while it holds.
        EXPECT_EQ(ceiling.setsFromDemand(), 2U);
    }
}

// A queue of our own making cuts the ceiling under the demand; once it has drained, a busy machine keeps the reports
// at a tolerable 25 to 50 ms, where the ceiling is neither cut nor lifted as such. Held there below its demand, the
// take would wait out its deadlines for as long as the machine stays busy: so it climbs back to the rate that pacing
// gives the demand, and goes only once the path is seen empty again.
TEST(RateCeiling, GivesTheTakeBackItsDemandWhileTheQueueStaysTolerable) {
    RateCeiling ceiling;
    RateCeiling::Sender sender{.paced = true, .demand = 100, .srttMs = 20};
    const auto pace = [&] {
        const double wanted = kPacingGain * sender.demand;
        sender.rate = std::max(kMinDatagramRate, ceiling.value() > 0 ? std::min(wanted, ceiling.value()) : wanted);
    };
    int ms = 0;
    const auto report = [&](int queueMs, int untilMs) {
        for (; ms < untilMs; ms += 50) {
            pace();
            ceiling.takeReport(queueMs, sender, atMs(ms));
        }
        pace();
    };
    report(5, 2000);
    sender.demand = 300;
    sender.losses = 1;
    report(80, 2200);
    ASSERT_LT(ceiling.value(), sender.demand);
    EXPECT_EQ(ceiling.reason(), RateCeiling::Reason::ownQueueWithLosses);

    for (const int queueMs : {45, 40, 35, 30, 40, 45, 30, 25}) report(queueMs, ms + 1000);
    EXPECT_DOUBLE_EQ(ceiling.value(), kPacingGain * sender.demand);
    report(5, ms + 200);
    EXPECT_EQ(ceiling.value(), 0) << "lifted once the path is empty";
}

/// A paced take of 300 datagrams a second through a simulated bottleneck, with the ladder thinning it.
struct SimulatedPath {
    SimulatedPath() { zv_dgq_pace(sender, true); }

    void run(double seconds, double capacity, double loss) {
        for (const double end = ms + 1000 * seconds; ms < end; ++ms) {
            zv_dgq_poll(sender, atMs(ms));
            zv_ladder_tick(ladder, sender, atMs(ms));
            for (Bytes again; !(again = sender.write(zv_dgq_retx, ms)).empty();) transmit(again, capacity, loss);
            for (backlog = std::min(backlog + perMs * ladder.share, backlogLimit);
                 backlog >= 1 && zv_dgq_room(sender, kClassTake); --backlog) {
                transmit(sender.send(kClassTake, Bytes(1000), ms), capacity, loss);
                zv_ladder_tx(ladder, kClassTake, 1047, 0, 0);
                ++offered;
            }
            for (; !events.empty() && events.begin()->first <= ms; events.erase(events.begin()))
                events.begin()->second();
            if (const Bytes ack = receiver.write(zv_dgq_ack, ms); !ack.empty()) {
                events.emplace(ms + kDelayMs, [this, ack, report = zv_dgq_owd_q(receiver)] {
                    const bool measured = report != kNoDelayReport;
                    zv_dgq_on_owd_q(sender, measured ? static_cast<std::uint16_t>(report + foreignQueueMs) : report,
                                    atMs(ms));
                    zv_dgq_on_ack(sender, ack, atMs(ms));
                });
            }
        }
    }

    void transmit(const Bytes& message, double capacity, double loss) {
        if (std::bernoulli_distribution(loss)(chances)) return;
        freeAtMs = std::max(freeAtMs, ms) + 1000 / capacity;
        events.emplace(freeAtMs + kDelayMs, [this, message, stamp = zv_dgq_ts(atMs(ms))] {
            zv_dgq_owd_rx(receiver, stamp, atMs(ms));
            receiver.receive(message, ms);
        });
    }

    static constexpr double kDelayMs = 20;
    Queue sender, receiver;
    zv_ladder ladder;
    std::multimap<double, std::function<void()>> events;
    std::mt19937 chances{1};
    double ms = 0, freeAtMs = 0, backlog = 0;
    /// Take frames waiting for room, beyond which the oldest wait no longer.
    double backlogLimit = 30;
    /// Take frames offered each millisecond, before the ladder's share.
    double perMs = 0.3;
    /// A queue on the path that is not the take's, as a busy machine keeps it, reported on top of the path's own.
    std::uint16_t foreignQueueMs = 0;
    std::uint64_t offered = 0;
};

TEST(DatagramPacing, KeepsUpWithALiveStreamDespiteLoss) {
    SimulatedPath path;
    path.run(20, 2000, 0.05);
    EXPECT_GT(path.offered, 5900U);
    EXPECT_GT(path.receiver.receiver.counters().delivered + 30, path.offered);
    EXPECT_TRUE(path.sender.lost.empty());
    EXPECT_EQ(path.ladder.share, 1);
    EXPECT_LT(path.sender.pacing.window, 200U);
}

TEST(DatagramPacing, ThinsTheTakeToFitANarrowPathAndRecoversWithIt) {
    SimulatedPath path;
    path.run(15, 150, 0);
    EXPECT_LT(path.ladder.share, 0.7);
    EXPECT_LT(path.freeAtMs - path.ms, 200) << "the queue on the path has drained";
    path.run(300, 2000, 0);
    EXPECT_EQ(path.ladder.share, 1);
}

// Behind a queue that is not its own the take keeps to its demand, measured through its ceiling; held exactly at it,
// the frames that waited while the cuts found the floor would drain only as fast as the measure creeps up.
TEST(DatagramPacing, DrainsTheTakesBacklogBehindAQueueThatIsNotItsOwn) {
    SimulatedPath path;
    path.backlogLimit = 300;
    path.perMs = 0.1;
    path.run(3, 2000, 0);
    path.perMs = 0.3;
    path.foreignQueueMs = 80;
    path.run(5, 2000, 0);
    EXPECT_EQ(path.sender.ceiling.reason(), RateCeiling::Reason::foreignQueue);
    EXPECT_LT(path.backlog, 5);
    EXPECT_EQ(path.ladder.share, 1);
}

TEST(DatagramPacing, StaysWithinTheRelaysLimit) {
    SimulatedPath path;
    zv_dgq_relay_cap(path.sender, 100'000, 52);
    path.run(10, 2000, 0);
    EXPECT_LT(path.offered * (1009 + 52), 0.9 * 100'000 * 10 + 5000);
}

TEST(RateLadder, StepsTheBackingTrackDownWhenTheDelayRisesAndProbesBackUp) {
    Queue queue;
    zv_ladder ladder;
    queue.pacing.bw = 40; // 160 kbit/s in datagrams of 500 bytes.
    int ms = 0;
    const auto run = [&](int seconds, double queueMsPerSecond) {
        for (int elapsed = 0; elapsed < 1000 * seconds; elapsed += 20, ms += 20) {
            ++queue.counters.put;
            zv_ladder_tx(ladder, kClassMinus, 500, 460, 0);
            zv_dgq_on_owd_q(queue, static_cast<std::uint16_t>(elapsed * queueMsPerSecond / 1000), atMs(ms));
            zv_ladder_tick(ladder, queue, atMs(ms));
        }
    };
    run(2, 0);
    EXPECT_EQ(ladder.step, 0);
    for (int second = 0; second < 3 && ladder.step == 0; ++second) run(2, 300);
    EXPECT_GE(ladder.step, 2) << "160 kbit/s and its framing do not fit";
    EXPECT_LE(ladder.step, 3) << "the last step is for a heavy click only";
    run(120, 0);
    EXPECT_EQ(ladder.step, 0);
    EXPECT_GT(ladder.counters.probesUp, 0U);
}

} // namespace
} // namespace zv
