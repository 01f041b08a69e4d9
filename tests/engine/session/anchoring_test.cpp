#include "engine/dsp/minus_receiver.h"
#include "engine/session/rig_test.h"

#include <limits>
#include <numeric>

namespace zv::test {
namespace {

using standin::welcomeFrame;
using Anchoring = WelcomedCore;

zv_welcome nextSession(std::uint64_t t0, std::uint32_t caps, std::uint32_t jitterFrames = 0) {
    zv_welcome welcome = CoreRig::plainWelcome();
    welcome.session = 8;
    welcome.t0 = t0;
    welcome.caps = caps;
    welcome.jitterFrames = jitterFrames;
    return welcome;
}

std::vector<std::int64_t> answers(const CoreRig& rig) {
    std::vector<std::int64_t> values;
    for (const zv_ctl_msg& message : controlMessages(rig, "sess")) values.push_back(message.integer);
    return values;
}

TEST(Welcome, ThatCannotBeUsedClosesTheLink) {
    zv_welcome otherRate = CoreRig::plainWelcome();
    otherRate.rate = 44100;
    EXPECT_EQ(CoreRig().receive(welcomeFrame(otherRate)), -1);
    EXPECT_EQ(CoreRig().receive(welcomeFrame(nextSession(UINT64_MAX, 0))), -1);
}

TEST_F(Anchoring, AClearlyEarlierBlockMovesTheAnchorForward) {
    rig.receiveMinus(kT0, 384);
    const std::int64_t first = perf.session.anchor.deltaB;
    rig.receiveMinus(kT0 + 384, 192);
    EXPECT_EQ(perf.session.anchor.deltaB, first) << "8 ms";
    rig.receiveMinus(kT0 + 576, 128);
    EXPECT_EQ(perf.session.anchor.deltaB, first - 576) << "12 ms";
    EXPECT_EQ(perf.take.sessions.newest()->deltaB, first - 576);

    for (std::uint64_t index = kT0 + 704; index < kT0 + 3 * kJ; index += 1024) rig.receiveMinus(index, 1024);
    rig.runCard(2 * kJ);
    EXPECT_TRUE(holdsTrack(assembledTake(rig), rig.track, {kT0, kT0 + kJ})) << "never so far that the start is missed";
}

// A new card run counts its frames afresh, and until the next poll ends the session the anchor belongs to the run
// before. The blackbox takes the session table's newest entry for the start of the session's frames: moved onto the
// new run's count, it would lay the session over audio recorded before it, some of it another session's.
TEST_F(Anchoring, ABlockAfterTheCardBeganAnotherRunMovesNoAnchor) {
    rig.receiveMinus(kT0, 384);
    const std::int64_t deltaB = perf.session.anchor.deltaB;
    const SessionEntry entry = *perf.take.sessions.newest();

    rig.position = 2 * kCycle; // The device came back, counting from the start.
    rig.cycle();
    rig.receiveMinus(kT0 + 384, 128);
    EXPECT_EQ(perf.session.anchor.deltaB, deltaB);
    EXPECT_EQ(perf.take.sessions.newest()->takeStart, entry.takeStart);
    EXPECT_EQ(perf.take.sessions.newest()->deltaB, entry.deltaB);

    rig.runCard(kCycle);
    EXPECT_FALSE(perf.session.anchor.live) << "the poll ends the session";
}

// Between capturing the first block of a new run and playing it, the card's latest timing is still the run
// before's. A session anchored on it would lie as far from its place as the card jumped.
TEST_F(Anchoring, NoSessionAnchorsBeforeTheCardPlaysInItsNewRun) {
    const std::vector<float> input(kCycle * kStereo);
    const std::uint64_t jumpedTo = rig.position + 2 * CoreRig::kRate;
    runCardCycle(perf, jumpedTo, input, {});
    rig.position = jumpedTo + kCycle;
    rig.receiveMinus(kT0, 128);
    EXPECT_FALSE(perf.session.anchor.live);

    rig.runCard(kCycle);
    const std::uint64_t t0 = kT0 + 128;
    rig.stream(t0, 3 * kJ);
    EXPECT_TRUE(holdsTrack(assembledTake(rig, t0), rig.track, {t0, t0 + kJ}));
}

// The first block may come by a slower way than the next (over QUIC the stream, behind the next block's
// datagram): the session still begins at the first block, and so does its take.
TEST_F(Anchoring, AFirstBlockOvertakenByTheNextStillBeginsTheSession) {
    constexpr std::uint32_t kBlock = 480;
    rig.receiveMinus(kT0 + kBlock, kBlock);
    rig.runCard(kCycle);
    rig.receiveMinus(kT0, kBlock);
    EXPECT_EQ(perf.session.anchor.t0, static_cast<std::int64_t>(kT0));
    EXPECT_EQ(perf.take.sessions.newest()->key(), (SessionKey{7, kT0}));

    rig.stream(kT0 + 2 * kBlock, 3 * kJ);
    EXPECT_TRUE(holdsTrack(assembledTake(rig), rig.track, {kT0, kT0 + kJ}));
    EXPECT_EQ(perf.reception.frames.late, 0U);
}

/// The track from kT0 on as a producer sends it with the codec: blocks of 10 ms, each of four packets.
struct OpusBlocks {
    static constexpr std::uint32_t kFrames = 480;

    OpusBlocks(const standin::BackingTrack& track, std::size_t count) {
        const auto encoder = zv_mcodec_opus().newEncoder(CoreRig::kRate);
        std::uint32_t next = 0;
        for (std::size_t block = 0; block < count; ++block) {
            std::vector<std::vector<std::uint8_t>> packets;
            encoder->push(standin::render(track, indexOf(block), kFrames),
                          [&](ByteView packet, std::uint32_t) { packets.emplace_back(packet.begin(), packet.end()); });
            bodies.push_back(packOpusBlock({.streamId = 1, .streamStart = kT0, .firstPacket = next}, packets));
            next += static_cast<std::uint32_t>(packets.size());
        }
    }

    static std::uint64_t indexOf(std::size_t block) { return kT0 + block * kFrames; }

    [[nodiscard]] standin::FrameBytes frame(std::size_t block) const {
        return standin::minusFrame(
            {.index = indexOf(block), .frames = kFrames, .codec = ZV_CODEC_OPUS, .packed = bodies[block]});
    }

    /// What a receiver of its own makes of the blocks in this order: interleaved from kT0 on, NaN where nothing.
    [[nodiscard]] std::vector<float> decoded(std::span<const std::size_t> order) const {
        std::vector<float> samples(bodies.size() * kFrames * kStereo, std::numeric_limits<float>::quiet_NaN());
        zv_mop_rx receiver;
        zv_mop_rx_init(receiver, &zv_mcodec_opus());
        for (const std::size_t block : order) {
            const zv_audio_msg message{.index = indexOf(block), .codec = ZV_CODEC_OPUS, .packed = bodies[block]};
            zv_mop_rx_block(receiver, CoreRig::kRate, message, [&](const zv_audio_msg& piece) {
                ByteReader(piece.pcm).copyTo(
                    std::span(samples).subspan((piece.index - kT0) * kStereo, std::size_t{piece.frames} * kStereo));
            });
        }
        return samples;
    }

    std::vector<std::vector<std::uint8_t>> bodies;
};

bool holdsSamples(const standin::TakeAssembly& take, const std::vector<float>& fromT0, zv_range tags) {
    const std::size_t at = (tags.from - kT0) * kStereo;
    return tags.to <= take.end() &&
           std::memcmp(&take.samples[at], &fromT0[at], tags.length() * kStereo * sizeof(float)) == 0;
}

// The same with the codec: the decoder concealed the first block's packets when the next came, and the first block,
// decoded on its own, still begins the session with its audio, while what the decoder made of the rest stays as it
// was.
TEST(LateFirstBlock, OfTheCodecBeginsTheSessionWithItsOwnAudio) {
    CoreRig rig(0, [](zv_perf& perf) { zv_perf_minus_codec(perf, &zv_mcodec_opus()); });
    rig.receive(welcomeFrame(CoreRig::plainWelcome()));
    const OpusBlocks blocks(rig.track, 3 * kJ / OpusBlocks::kFrames);
    rig.receive(blocks.frame(1));
    rig.runCard(kCycle);
    rig.receive(blocks.frame(0));
    std::uint64_t played = kCycle;
    for (std::size_t block = 2; block < blocks.bodies.size(); ++block) {
        rig.receive(blocks.frame(block));
        for (; played < block * OpusBlocks::kFrames; played += kCycle) rig.runCard(kCycle);
    }
    rig.runCard(kJ);

    const SessionEntry entry = *rig.perf->take.sessions.newest();
    EXPECT_EQ(entry.key(), (SessionKey{7, kT0}));
    EXPECT_EQ(entry.takeStart - entry.deltaB, kT0);
    EXPECT_EQ(rig.perf->session.anchor.t0, static_cast<std::int64_t>(kT0));

    std::vector<std::size_t> inOrder(blocks.bodies.size());
    std::iota(inOrder.begin(), inOrder.end(), 0);
    const std::vector<std::size_t> withoutTheFirst(inOrder.begin() + 1, inOrder.end());
    const std::vector<float> whole = blocks.decoded(inOrder);
    const std::vector<float> concealed = blocks.decoded(withoutTheFirst);
    const std::uint64_t decodedOnItsOwn = kT0 + OpusBlocks::kFrames - 120; // the codec's delay
    const standin::TakeAssembly take = assembledTake(rig);
    EXPECT_TRUE(holdsSamples(take, whole, {kT0, decodedOnItsOwn}));
    EXPECT_TRUE(holdsSamples(take, concealed, {decodedOnItsOwn, kT0 + 2 * kJ}));
}

// In a new session inside a running link, a lower block may be one of the session before, still on its way.
TEST_F(Anchoring, ALowerBlockAfterANewSessionInTheSameLinkBeginsNothing) {
    const std::uint64_t index = rig.stream(kT0, 2 * kJ);
    zv_welcome next = CoreRig::plainWelcome();
    next.session = 8;
    rig.receive(welcomeFrame(next));
    rig.receiveMinus(index + 128, 128);
    rig.receiveMinus(index, 128);
    EXPECT_EQ(perf.take.sessions.newest()->key(), (SessionKey{8, index + 128}));
}

// A lower block begins the session only when it can be this session's, can still be heard, and comes on the card run
// that the session is anchored on while its anchor may still move. Otherwise the take would begin over frames
// already played, or over frames that another run counts alike.
TEST(LateFirstBlock, BeginsTheSessionOnlyWhileItCanStillBeItsFirst) {
    constexpr std::uint32_t kBlock = 480;
    zv_welcome named = nextSession(kT0, 0); // from a producer that cannot switch at t0
    zv_welcome namedLater = nextSession(kT0 + kBlock, 0);
    const auto restartCard = [](CoreRig& rig) {
        rig.position = 2 * kCycle;
        rig.cycle();
    };
    const auto waitOutRefinement = [](CoreRig& rig) { rig.runCard(kJ / 2 + 2 * kCycle); };
    const struct {
        const char* what;
        zv_welcome welcome;
        std::uint64_t first;
        std::function<void(CoreRig&)> between;
        bool begins;
    } cases[] = {
        {"at the t0 that the WELCOME named", named, kT0 + kBlock, {}, true},
        {"below the t0 that the WELCOME named", namedLater, kT0 + kBlock, {}, false},
        {"too late to be heard", CoreRig::plainWelcome(), kT0 + kJ + kBlock, {}, false},
        {"on another card run", CoreRig::plainWelcome(), kT0 + kBlock, restartCard, false},
        {"once the anchor is settled", CoreRig::plainWelcome(), kT0 + kBlock, waitOutRefinement, false},
    };
    for (const auto& c : cases) {
        CoreRig rig;
        rig.receive(welcomeFrame(c.welcome));
        rig.receiveMinus(c.first, kBlock);
        const SessionEntry anchored = *rig.perf->take.sessions.newest();
        if (c.between) c.between(rig);
        rig.receiveMinus(kT0, kBlock);

        const SessionEntry entry = *rig.perf->take.sessions.newest();
        const std::uint64_t t0 = c.begins ? kT0 : c.first;
        EXPECT_EQ(entry.key(), (SessionKey{c.welcome.session, t0})) << c.what;
        EXPECT_EQ(entry.takeStart, anchored.takeStart - (c.first - t0)) << c.what;
        EXPECT_EQ(entry.deltaB, anchored.deltaB) << c.what;
        EXPECT_EQ(rig.perf->session.anchor.t0, static_cast<std::int64_t>(t0)) << c.what;
    }
}

TEST_F(Anchoring, ASessionOutlivesItsLinkButNotItsEpoch) {
    rig.stream(kT0, kJ);
    const std::int64_t deltaB = perf.session.anchor.deltaB;
    EXPECT_EQ(rig.receive(standin::byeFrame(kByeLeaving)), -1);
    rig.connect();
    EXPECT_EQ(standin::readHello(rig.sent(FrameType::hello).at(0))->resumeSession, 7U);
    rig.receiveMinus(kT0 + 2 * kJ, 128);
    EXPECT_EQ(perf.reception.frames.holes, 0U) << "nothing counts before the WELCOME";
    rig.receive(welcomeFrame(CoreRig::plainWelcome()));
    EXPECT_EQ(perf.session.anchor.deltaB, deltaB);

    EXPECT_EQ(rig.receive(standin::byeFrame(kByeNewEpoch)), -1);
    rig.connect();
    EXPECT_EQ(standin::readHello(rig.sent(FrameType::hello).at(0))->resumeSession, 0U);
}

TEST_F(Anchoring, ASwitchAtT0KeepsBothTakesInPlace) {
    const std::uint64_t t0 = rig.stream(kT0, 80 * kCycle);
    rig.receive(welcomeFrame(nextSession(t0, ZV_CAP_T0_SWITCH, kJ + 1000)));
    rig.stream(t0, 3 * kJ);

    EXPECT_THAT(answers(rig), testing::ElementsAre(8, 8));
    const auto take = assembledTake(rig);
    EXPECT_TRUE(take.isWhole());
    // The card changes over between two cycles, so the old session loses the part of its last one.
    EXPECT_TRUE(holdsTrack(take, rig.track, {kT0, t0 - kCycle}));
    EXPECT_TRUE(holdsTrack(take, rig.track, {t0, t0 + kJ}));
    EXPECT_EQ(perf.take.sessions.newest()->key(), (SessionKey{8, t0}));
}

TEST(SwitchAtT0, IsRefusedOnceWhenItCannotBeMade) {
    zv_welcome otherEpoch = nextSession(kT0 + 10 * kJ, ZV_CAP_T0_SWITCH);
    otherEpoch.epoch = 2;
    const struct {
        const char* what;
        zv_welcome welcome;
    } cases[] = {
        {"not ahead", nextSession(kT0, ZV_CAP_T0_SWITCH)},
        {"playing already", nextSession(kT0 + kJ, ZV_CAP_T0_SWITCH)},
        {"no common path", otherEpoch},
    };
    for (const auto& c : cases) {
        CoreRig rig;
        rig.receive(welcomeFrame(CoreRig::plainWelcome()));
        rig.stream(kT0, 3 * kJ);
        for (int repeat = 0; repeat < 2; ++repeat) EXPECT_EQ(rig.receive(welcomeFrame(c.welcome)), 0);
        EXPECT_THAT(answers(rig), testing::ElementsAre(-8, -8)) << c.what;
        EXPECT_EQ(rig.perf->session.id, 7U) << c.what;
    }
}

// The WELCOME finds the session on the card's run, and the card begins another before the switch reads its timing.
// Measured against the new run's count, a t0 that already plays in the run before would seem to lie ahead, and the
// new session's entry would lay it over frames captured there for the session before, not yet sent.
TEST_F(Anchoring, ASwitchAtT0ReadingTheTimingOfAnotherCardRunIsRefused) {
    rig.stream(kT0, 80 * kCycle);
    for (int unsent = 0; unsent < 20; ++unsent) rig.cycle();
    const std::int64_t firstUnsentTag = static_cast<std::int64_t>(perf.sender.live.next) - perf.session.anchor.deltaB;
    const zv_welcome late = nextSession(static_cast<std::uint64_t>(firstUnsentTag + 5 * kCycle), ZV_CAP_T0_SWITCH);

    rig.position = 2 * kCycle;
    rig.cycle();
    EXPECT_FALSE(core::sess_at_t0(perf, late));
    EXPECT_THAT(answers(rig), testing::ElementsAre(-8, -8));
    EXPECT_EQ(perf.take.sessions.newest()->key(), (SessionKey{7, kT0}));
}

TEST_F(Anchoring, ANewSessionOnTheSamePathMovesOnlyByItsJ) {
    const std::uint64_t t0 = rig.stream(kT0, 2 * kJ);
    const std::int64_t deltaB = perf.session.anchor.deltaB;
    rig.receive(welcomeFrame(nextSession(t0, 0, kJ - 500)));
    EXPECT_EQ(perf.session.anchor.deltaB, deltaB - 500);
    rig.stream(t0, 3 * kJ);
    EXPECT_TRUE(holdsTrack(assembledTake(rig), rig.track, {t0, t0 + kJ}));
}

TEST_F(Anchoring, ANewEpochIgnoresBlocksOfTheOldIndexScale) {
    const std::uint64_t index = rig.stream(kT0, kJ);
    zv_welcome welcome = nextSession(1000, ZV_CAP_EPOCH | ZV_CAP_T0_SWITCH);
    welcome.epoch = 2;
    rig.receive(welcomeFrame(welcome));
    rig.receiveMinus(index, 128);
    rig.receiveMinus(999, 128);
    EXPECT_FALSE(perf.session.anchor.live);
    rig.receiveMinus(1000, 128);
    EXPECT_EQ(perf.take.sessions.newest()->key(), (SessionKey{8, 1000}));
}

} // namespace
} // namespace zv::test
