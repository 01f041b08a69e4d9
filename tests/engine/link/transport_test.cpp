#include "engine/link/transport.h"

#include "engine/link/rate_ladder.h"
#include "engine/link/sink_record.h"
#include "support/link/frames.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace zv {
namespace {

using test::atMs;
using test::drainSeqs;
using Seqs = std::vector<std::uint32_t>;

struct End {
    End() {
        zv_tr_init(tr, nullptr, [this](TrafficClass, ByteView bytes, Ticks) {
            zv_frame frame;
            if (parseWholeFrame(bytes, frame)) dropped.push_back(frame.seq);
        });
        zv_tr_up(tr, main, 100);
        tr.ks_allowed = true;
    }

    int send(TrafficClass trafficClass, std::uint32_t seq, Ticks deadline = 0, std::size_t payloadBytes = 100) {
        return zv_tr_send(tr, trafficClass, test::frameOf(FrameType::control, payloadBytes, seq), deadline, now);
    }

    /// Empties the main sink again and again, as a connection would.
    Seqs drainMain() {
        Seqs seqs;
        do {
            std::ranges::copy(drainSeqs(main), std::back_inserter(seqs));
            zv_tr_flush(tr, now);
        } while (!main.empty());
        return seqs;
    }

    zv_tr tr;
    zv_buf main, second, datagrams;
    Seqs dropped;
    Ticks now = atMs(0);
};

TEST(Transport, SendsByUrgencyAndDropsLiveFramesThatAreLate) {
    End end;
    end.send(kClassService, 0); // Fills the sink.
    end.send(kClassResend, 1);
    end.send(kClassTake, 2, atMs(10));
    end.send(kClassTake, 3, atMs(30));
    end.send(kClassControl, 4, atMs(1));
    EXPECT_EQ(end.send(kClassTake, 5, end.now), 1);
    EXPECT_EQ(zv_tr_backlog(end.tr), 5 * 116U);

    end.now = atMs(20);
    EXPECT_EQ(end.drainMain(), (Seqs{0, 4, 3, 1}));
    EXPECT_EQ(end.dropped, (Seqs{5, 2}));
    zv_tr_down(end.tr);
    EXPECT_EQ(end.send(kClassControl, 6), -1);
}

TEST(Transport, ThinsTakesByTheLaddersShareAndHoldsTheBackingTrack) {
    End end;
    zv_ladder ladder{.share = 0.5};
    end.tr.ladder = &ladder;
    end.tr.hold_live = true;
    for (std::uint32_t seq = 0; seq < 4; ++seq) end.send(kClassTake, seq);
    end.send(kClassMinus, 4);
    EXPECT_EQ(end.drainMain(), (Seqs{1, 3}));
    EXPECT_EQ(end.dropped, (Seqs{0, 2, 4}));
}

TEST(Transport, RoutesAroundAFullDatagramSinkAndTakesItsRecordsBack) {
    End end;
    ASSERT_EQ(zv_tr_set_sinks(end.tr, end.second, end.datagrams, 100), 0);
    end.send(kClassTake, 0);
    end.send(kClassTake, 1); // Waits.
    end.send(kClassService, 2);
    end.send(kClassControl, 3);
    end.send(kClassResend, 4);
    putRecord(end.datagrams, kClassKoSegment, 0, test::frameOf(FrameType::koData, 9, 5));
    EXPECT_EQ(drainSeqs(end.main), Seqs{3});
    EXPECT_EQ(drainSeqs(end.second), Seqs{4});

    EXPECT_EQ(zv_tr_unsink(end.tr, &end.datagrams), 2);
    EXPECT_EQ(end.drainMain(), (Seqs{0, 2, 1}));
    EXPECT_EQ(zv_tr_backlog(end.tr), 0U);
}

TEST(Transport, NeverSendsAFrameThatFailedToSeal) {
    End end;
    end.tr.seal = [](int, ByteView, ByteSpan, std::size_t&) { return -1; };
    end.send(kClassControl, 0);
    EXPECT_TRUE(end.main.empty());
    EXPECT_EQ(end.tr.seal_fail, 1U);
    EXPECT_EQ(end.tr.sent_n[kClassControl], 0U);
}

TEST(Transport, PatchesEachFrameOnItsWayIntoTheSinkWhetherItWaitedOrNot) {
    End end;
    end.tr.on_wire = [](TrafficClass trafficClass, ByteSpan frame, Ticks) {
        frame.back() = static_cast<std::uint8_t>(0xA0 + trafficClass);
    };
    const auto frameOf = [](std::uint32_t seq) { return test::frameOf(FrameType::control, 100, seq); };
    zv_tr_send(end.tr, kClassTake, frameOf(0), 0, end.now);    // Straight into the empty sink.
    zv_tr_send(end.tr, kClassControl, frameOf(1), 0, end.now); // The sink is full: it waits.
    zv_tr_send(end.tr, kClassTake, frameOf(2), 0, end.now);    // Behind it.
    EXPECT_EQ(end.main.size(), 116U);

    std::vector<std::pair<std::uint32_t, std::uint8_t>> seen;
    do {
        zv_frame frame;
        std::size_t length = 0;
        while (zv_parse(end.main.unread(), frame, length) == 1) {
            seen.emplace_back(frame.seq, frame.payload.back());
            zv_buf_consume(end.main, length);
        }
        zv_tr_flush(end.tr, end.now);
    } while (!end.main.empty());
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> patched{
        {0, 0xA0 + kClassTake}, {1, 0xA0 + kClassControl}, {2, 0xA0 + kClassTake}};
    EXPECT_EQ(seen, patched);
    EXPECT_EQ(end.tr.sent_n[kClassTake], 2U);
    EXPECT_EQ(end.tr.sent_b[kClassControl], 116U);
}

TEST(Transport, LetsNoFrameOvertakeOneThatWaitsOnceTheConnectionHasEmptiedTheSink) {
    struct Case {
        TrafficClass waiting, newer;
    };
    for (const auto [waiting, newer] : {Case{kClassControl, kClassTake}, Case{kClassTake, kClassTake},
                                        Case{kClassControl, kClassControl}, Case{kClassResend, kClassResend}}) {
        SCOPED_TRACE(testing::Message() << "waiting " << waiting << ", newer " << newer);
        End end;
        end.send(kClassService, 0); // Fills the sink.
        end.send(waiting, 1);
        EXPECT_EQ(drainSeqs(end.main), Seqs{0}); // The connection takes it, and the transport has not flushed since.
        end.send(newer, 2);
        EXPECT_EQ(end.drainMain(), (Seqs{1, 2}));
    }
}

TEST(Transport, GoesOnAsItWouldWhereAFrameIsWrittenStraightIntoTheRoomItWouldTake) {
    // Two transports take the same frames in the same states: one through `zv_tr_send` alone, the other writing each
    // frame into the room that the transport gives, where it gives any, as the session's link does.
    struct Side : End {
        std::vector<std::pair<TrafficClass, test::Bytes>> patched;
        std::size_t writtenStraight = 0;
        zv_ladder ladder{.share = 0.5};
        Side() {
            tr.on_wire = [this](TrafficClass trafficClass, ByteSpan frame, Ticks) {
                frame.back() ^= 0x5A;
                patched.emplace_back(trafficClass, test::copyOf(frame));
            };
        }
    };
    std::mt19937 chances(29);
    Side plain, straight;
    const auto both = [&](auto step) {
        step(plain);
        step(straight);
    };
    const TrafficClass classes[] = {kClassControl, kClassTake, kClassResend, kClassService, kClassMinus};
    both([](Side& side) { side.now = atMs(1000); });
    for (std::uint32_t seq = 0; seq < 4000; ++seq) {
        const TrafficClass trafficClass = classes[chances() % std::size(classes)];
        const Ticks deadline = chances() % 3 == 0 ? 0 : plain.now + atMs(static_cast<int>(chances() % 20)) - atMs(10);
        const test::Bytes frame = test::frameOf(FrameType::control, 20 + chances() % 200, seq);
        const std::size_t payloadBytes = frame.size() - kFrameHeaderBytes;
        const int sentPlainly = plain.send(trafficClass, seq, deadline, payloadBytes);
        const ByteSpan room = zv_tr_room_at_once(straight.tr, trafficClass, 4096, deadline, straight.now);
        if (room.empty()) {
            EXPECT_EQ(straight.send(trafficClass, seq, deadline, payloadBytes), sentPlainly);
        } else {
            std::ranges::copy(frame, room.begin());
            zv_tr_sent_at_once(straight.tr, trafficClass, frame.size(), straight.now);
            ++straight.writtenStraight;
            EXPECT_EQ(sentPlainly, 0);
        }
        switch (chances() % 40) {
        case 20: both([&](Side& side) { zv_tr_flush(side.tr, side.now); }); break;
        case 21: both([](Side& side) { side.now += atMs(1); }); break;
        case 22: both([](Side& side) { side.tr.ladder = side.tr.ladder ? nullptr : &side.ladder; }); break;
        case 23: both([](Side& side) { side.tr.hold_live = !side.tr.hold_live; }); break;
        case 24:
            both([](Side& side) {
                if (!side.tr.sink_b)
                    zv_tr_set_sinks(side.tr, side.second, side.datagrams, 300);
                else
                    zv_tr_unsink(side.tr, &side.datagrams);
            });
            break;
        case 25: // Nothing acknowledges the K/O stream here, so it runs on once it is on: only for the last frames.
            if (seq >= 3600) both([](Side& side) { zv_tr_ks_on(side.tr, side.now); });
            break;
        case 26:
            both([](Side& side) {
                if (side.tr.seal) return static_cast<void>(side.tr.seal = nullptr);
                side.tr.seal = [](int channel, ByteView frame, ByteSpan out, std::size_t& length) {
                    std::ranges::copy(frame, out.begin());
                    out[frame.size()] = static_cast<std::uint8_t>(channel);
                    length = frame.size() + 1;
                    return 0;
                };
            });
            break;
        case 27:
            both([](Side& side) { // Back to a plain link over TCP alone.
                if (side.tr.sink_b) zv_tr_unsink(side.tr, &side.datagrams);
                side.tr.seal = nullptr;
                side.tr.ladder = nullptr;
            });
            break;
        default: // The connection takes what the sink holds, about every other frame.
            if (chances() % 2 == 0) {
                both([](Side& side) {
                    for (int round = 0; round < 3; ++round) {
                        for (zv_buf* sink : {&side.main, &side.second, &side.datagrams}) zv_buf_clear(*sink);
                        zv_tr_flush(side.tr, side.now);
                    }
                });
            }
            break;
        }
        ASSERT_EQ(test::copyOf(plain.main.unread()), test::copyOf(straight.main.unread())) << "after frame " << seq;
        ASSERT_EQ(test::copyOf(plain.second.unread()), test::copyOf(straight.second.unread()));
        ASSERT_EQ(test::copyOf(plain.datagrams.unread()), test::copyOf(straight.datagrams.unread()));
        for (std::size_t queue = 0; queue < plain.tr.q.size(); ++queue) {
            ASSERT_EQ(test::copyOf(plain.tr.q[queue].unread()), test::copyOf(straight.tr.q[queue].unread()));
        }
    }
    EXPECT_EQ(plain.patched, straight.patched);
    EXPECT_EQ(plain.dropped, straight.dropped);
    EXPECT_EQ(plain.tr.sent_n, straight.tr.sent_n);
    EXPECT_EQ(plain.tr.sent_b, straight.tr.sent_b);
    EXPECT_EQ(plain.tr.drop_n, straight.tr.drop_n);
    EXPECT_EQ(plain.tr.thinned, straight.tr.thinned);
    // Many frames found room at once, and many took the queues' way.
    EXPECT_GT(straight.writtenStraight, 400U);
    EXPECT_LT(straight.writtenStraight, 3600U);
}

/// Carries the datagram sink's frames to the other end, losing and shuffling some.
void carry(End& from, End& to, std::mt19937& chances) {
    std::vector<test::Bytes> frames;
    while (const auto record = recordAt(from.datagrams)) {
        if (record->trafficClass == kClassKoSegment) --from.tr.ks->waiting;
        if (chances() % 5 != 0) frames.push_back(test::copyOf(record->frame));
        zv_buf_consume(from.datagrams, record->whole.size());
    }
    std::ranges::shuffle(frames, chances);
    for (const test::Bytes& bytes : frames) {
        zv_frame frame;
        ASSERT_TRUE(parseWholeFrame(bytes, frame));
        zv_tr_ks_rx(to.tr, frame.type, frame.payload, from.now);
    }
}

TEST(KoStream, DeliversEverythingInOrderOverALossyPathAndThenGoesOff) {
    End sender, receiver;
    for (End* end : {&sender, &receiver}) zv_tr_set_sinks(end->tr, end->main, end->datagrams, kSinkLimitBytes);
    ASSERT_TRUE(zv_tr_ks_on(sender.tr, sender.now));
    Seqs sent(100);
    std::iota(sent.begin(), sent.end(), 0);
    for (const std::uint32_t seq : sent) sender.send(kClassControl, seq, 0, 37 * seq);
    EXPECT_FALSE(zv_tr_ks_off(sender.tr));
    sender.send(kClassControl, 100); // Waits for TCP.

    std::mt19937 chances(7);
    for (int ms = 0; !zv_tr_ks_off(sender.tr); ms += 10) {
        ASSERT_LT(ms, 600'000);
        sender.now = receiver.now = atMs(ms);
        zv_tr_flush(sender.tr, sender.now);
        carry(sender, receiver, chances);
        carry(receiver, sender, chances);
    }
    EXPECT_EQ(drainSeqs(receiver.tr.ks->in), sent);
    EXPECT_GT(sender.tr.ks->counters.fastRetransmits, 0U);
    EXPECT_GT(sender.tr.ks->counters.timeouts, 0U);
    EXPECT_EQ(sender.drainMain(), Seqs{100});
}

TEST(KoStream, GoesOnCarryingControlFramesOverTcpOnceTheDatagramPathIsGone) {
    End sender, receiver;
    zv_tr_set_sinks(sender.tr, sender.main, sender.datagrams, kSinkLimitBytes);
    ASSERT_TRUE(zv_tr_ks_on(sender.tr, sender.now));
    zv_tr_unsink(sender.tr, nullptr);
    sender.send(kClassControl, 7);

    zv_frame frame;
    std::size_t length = 0;
    while (zv_parse(sender.main.unread(), frame, length) == 1) {
        EXPECT_EQ(frame.type, FrameType::koData);
        zv_tr_ks_rx(receiver.tr, frame.type, frame.payload, receiver.now);
        zv_buf_consume(sender.main, length);
    }
    EXPECT_TRUE(sender.main.empty());
    ASSERT_TRUE(receiver.tr.ks);
    EXPECT_EQ(drainSeqs(receiver.tr.ks->in), Seqs{7});
}

TEST(KoStream, IgnoresImpossibleOffsetsAndReportsABrokenStream) {
    End end;
    const auto receive = [&end](FrameType type, std::uint64_t offset, ByteView bytes) {
        test::Bytes payload(sizeof offset + bytes.size());
        ByteWriter(payload).u64(offset).bytes(bytes);
        zv_tr_ks_rx(end.tr, type, payload, end.now);
    };
    zv_tr_ks_on(end.tr, end.now);
    receive(FrameType::koAck, 1, {});
    EXPECT_EQ(end.tr.ks->acked, 0U);
    receive(FrameType::koData, UINT64_MAX - 1, asBytes("wraps"));
    receive(FrameType::koData, zv_ks::kMaxUnacknowledgedBytes, asBytes("far"));
    EXPECT_TRUE(end.tr.ks->ooo.empty() && end.tr.ks->in.empty());

    receive(FrameType::koData, 0, test::frameOf(FrameType::koData, 4));
    receive(FrameType::koData, 20, test::frameOf(FrameType::ping, 4));
    receive(FrameType::koData, 40, asBytes("not an engine frame"));
    zv_frame frame;
    std::size_t length = 0;
    ASSERT_EQ(zv_tr_ks_next(end.tr, frame, length), 1);
    EXPECT_EQ(frame.type, FrameType::ping);
    zv_tr_ks_consume(end.tr, length);
    EXPECT_EQ(zv_tr_ks_next(end.tr, frame, length), -1);
}

} // namespace
} // namespace zv
