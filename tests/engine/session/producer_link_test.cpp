#include "engine/session/core/producer_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace zv {
namespace {

TEST(ProducerLink, NumbersEachFrameOnceWhetherItIsWrittenIntoTheConnectionsBufferOrQueued) {
    // Frames of every class, some of which the encoder gives up on after writing them, while the connection takes a
    // part of its buffer after each, as the kernel does: what leaves is whole frames, each of those made once, and
    // numbered by the order in which the link made them.
    core::ProducerLink link;
    zv_tr_init(link.transport, nullptr, nullptr);
    zv_buf output;
    zv_tr_up(link.transport, output, 4096);
    std::mt19937 chances(29);
    std::vector<std::uint8_t> wire;
    const auto take = [&](std::size_t bytes) {
        const ByteView taken = output.unread().first(std::min(bytes, output.size()));
        wire.insert(wire.end(), taken.begin(), taken.end());
        zv_buf_consume(output, taken.size());
        zv_tr_flush(link.transport, link.now);
    };

    std::map<std::uint64_t, std::uint32_t> seqOfFrame;
    const TrafficClass classes[] = {kClassControl, kClassTake, kClassService, kClassResend};
    for (std::uint64_t made = 0; made < 4000; ++made) {
        // First the buffer is seldom emptied whole, so that its unsent bytes move to its front now and then to make
        // room; then it is, now and then, so that the resends, which enter only an empty buffer, go too.
        const bool resends = made >= 2000;
        const bool fails = chances() % 8 == 0;
        std::vector<std::uint8_t> payload(8 + chances() % 1200);
        std::memcpy(payload.data(), &made, sizeof made);
        const TrafficClass trafficClass = classes[chances() % (resends ? 4 : 3)];
        const bool sent = link.send(trafficClass, [&](ByteSpan out, std::uint32_t seq) {
            const std::size_t bytes = zv_enc_frame(out, FrameType::take, seq, payload);
            if (!fails) seqOfFrame[made] = seq;
            return fails ? 0 : bytes;
        });
        EXPECT_EQ(sent, !fails);
        const bool wholly = resends && chances() % 3 == 0;
        take(wholly ? output.size() : chances() % (output.size() / 2 + 1));
    }
    while (!output.empty() || !link.isIdle() || !link.isClear(kClassControl)) take(output.size());

    std::map<std::uint64_t, std::uint32_t> seqOnTheWire;
    zv_frame frame;
    std::size_t length = 0;
    for (ByteView rest(wire); !rest.empty(); rest = rest.subspan(length)) {
        ASSERT_EQ(zv_parse(rest, frame, length), 1);
        std::uint64_t made = 0;
        ASSERT_GE(frame.payload.size(), sizeof made);
        std::memcpy(&made, frame.payload.data(), sizeof made);
        EXPECT_TRUE(seqOnTheWire.emplace(made, frame.seq).second) << "frame " << made << " went twice";
    }
    EXPECT_EQ(seqOnTheWire, seqOfFrame);
    for (std::uint32_t seq = 0; const auto& [made, frameSeq] : seqOfFrame) EXPECT_EQ(frameSeq, seq++);
    zv_tr_free(link.transport);
}

} // namespace
} // namespace zv
