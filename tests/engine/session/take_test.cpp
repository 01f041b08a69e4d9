#include "engine/session/rig_test.h"
#include "engine/session/snapshot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::test {
namespace {

using Take = WelcomedCore;

TEST(TakeTags, FollowTheCardsRoundTrip) {
    for (const std::int32_t compensation : {0, 333, -57}) {
        CoreRig rig(compensation);
        rig.track = [](std::uint64_t index) {
            return index % 100 == 0 ? standin::StereoSample{-0.0F, 1e-42F} : standin::testSignal(index);
        };
        zv_perf_set_in_gain_db(*rig.perf, 12);
        rig.perf->control.applyPreset("reverb=1\ndelay=1\ncomp=1");
        zv_welcome welcome = CoreRig::plainWelcome();
        welcome.codecs = ZV_CODEC_LLC;
        rig.receive(standin::welcomeFrame(welcome));
        rig.stream(kT0, 3 * kJ);

        EXPECT_EQ(takeBlocks(rig).at(0).index, kT0) << compensation;
        EXPECT_TRUE(holdsTrack(assembledTake(rig), rig.track, {kT0, kT0 + kJ})) << compensation;
        const SessionEntry filed = rig.perf->take.sessions.newest().value();
        EXPECT_EQ(filed.takeStart - compensation - filed.deltaB, kT0) << compensation;
    }
}

TEST_F(Take, AClosedMicrophoneGivesExactZerosThatTheProducerIsToldOf) {
    std::uint64_t index = rig.stream(kT0, 2 * kJ);
    perf.control.setByPerformer(Param::mic, {.kind = zv_pkind::flag, .flag = false});
    index = rig.stream(index, 10 * kCycle);
    EXPECT_TRUE(zv_perf_flags(perf) & snap_flag::muted);
    EXPECT_EQ(controlMessages(rig, "mute").back().list[2], -1);
    perf.control.setByPerformer(Param::mic, {.kind = zv_pkind::flag, .flag = true});
    rig.stream(index, 10 * kCycle);

    const auto mute = controlMessages(rig, "mute").back().list;
    const zv_range muted{static_cast<std::uint64_t>(mute[1]), static_cast<std::uint64_t>(mute[2])};
    const auto take = assembledTake(rig);
    EXPECT_NEAR(muted.length(), 10 * kCycle + 240, 2);
    EXPECT_TRUE(holdsTrack(take, rig.track, {kT0, muted.from}));
    EXPECT_TRUE(holdsTrack(take, silence, muted));
    EXPECT_TRUE(holdsTrack(take, rig.track, {muted.to, take.end()}));
}

TEST_F(Take, TheRingHoldsTheCardsSamplesWhereTheCardCrossesItsEnd) {
    // Never the same twice within the ring's length, so that a frame left from the lap before shows.
    rig.track = [](std::uint64_t index) {
        const auto step = [](std::uint64_t value) { return static_cast<float>(value % (1U << 22)) / (1U << 23); };
        return standin::StereoSample{step(index), -step(3 * index + 1)};
    };
    rig.stream(kT0, perf.take.ring.size + 2 * kJ);

    const std::uint64_t end = perf.take.captureNext;
    ASSERT_GT(end, perf.take.ring.size + kJ);
    // The card brings back what it played, so each card frame holds the track at its tag.
    const std::uint64_t first = end - perf.take.safeRingFrames();
    const std::int64_t deltaB = perf.take.sessions.newest().value().deltaB;
    std::vector<float> held;
    for (std::uint64_t frame = first; frame < end; ++frame)
        std::ranges::copy(perf.take.ring.frame(frame), std::back_inserter(held));
    EXPECT_EQ(held, standin::render(rig.track, first - deltaB, end - first));
}

TEST_F(Take, ASkippedCycleIsZerosButAJumpOfTheCardEndsTheSession) {
    const std::uint64_t index = rig.stream(kT0, 2 * kJ);
    const std::uint64_t skippedFrom = assembledTake(rig).end();
    rig.position += 100;
    rig.stream(index, kCycle);
    EXPECT_TRUE(holdsTrack(assembledTake(rig), silence, {skippedFrom, skippedFrom + 100}));
    EXPECT_EQ(perf.take.skips.at(0).length(), 100U);

    const std::size_t blocksBefore = takeBlocks(rig).size();
    rig.position += 2 * CoreRig::kRate;
    rig.runCard(kCycle);
    EXPECT_TRUE(perf.link.mustClose);
    EXPECT_EQ(takeBlocks(rig).size(), blocksBefore);
    rig.connect();
    EXPECT_EQ(standin::readHello(rig.sent(FrameType::hello).at(0))->resumeSession, 0U);
}

TEST_F(Take, AfterALongOutageItSkipsAheadAndSaysSo) {
    rig.stream(kT0, 2 * kJ);
    zv_perf_disconnected(perf, rig.now, "test");
    rig.runCard(TakeRecord::kRingFrames);
    rig.connect();
    rig.receive(standin::welcomeFrame(CoreRig::plainWelcome()));
    zv_perf_poll(perf, rig.now);

    const auto blocks = takeBlocks(rig);
    EXPECT_EQ(blocks.at(0).flags, kAudioFlagGap);
    EXPECT_EQ(blocks.at(1).flags, 0U);
    EXPECT_EQ(assembledTake(rig, blocks[0].index).frames(), CoreRig::kRate / 10);
    EXPECT_TRUE(zv_perf_flags(perf) & snap_flag::inputSilent);
}

TEST_F(Take, WhatCannotArriveInTimeIsDroppedAndTheNextBlockMarked) {
    const std::uint64_t index = rig.stream(kT0, 2 * kJ);
    const auto playing = std::llround(zv_perf_play_idx(perf, rig.now));
    EXPECT_EQ(core::take_deadline(perf, rig.now, playing), 0U);
    perf.link.roundTrips.lowest = 30;
    EXPECT_NEAR(ticksToMs(core::take_deadline(perf, rig.now, playing + 2400) - rig.now), 100, 0.1);

    const std::size_t blocksBefore = takeBlocks(rig).size();
    for (int cycle = 0; cycle < 24; ++cycle) rig.cycle();
    rig.stream(index, kCycle);
    const zv_audio_msg next = takeBlocks(rig).at(blocksBefore);
    EXPECT_EQ(next.flags, kAudioFlagGap);
    EXPECT_NEAR(next.takeStamp, zv_perf_play_idx(perf, rig.now), 1);
    EXPECT_EQ(zv_rs_total(perf.sender.droppedTags), 1024U);
}

// The card runs on its own thread: between the network thread's last round and the leave it may capture a cycle,
// which the session's end still holds, so it must go out before the goodbye.
TEST_F(Take, ALeaveSendsWhatTheCardCapturedSinceTheLastRound) {
    rig.stream(kT0, 2 * kJ);
    const std::int64_t deltaB = perf.take.sessions.newest().value().deltaB;
    rig.cycle();
    rig.cycle();
    zv_perf_leave(perf, rig.now);

    const SessionEntry after = perf.take.sessions.newest().value();
    ASSERT_FALSE(after.key().isSession());
    EXPECT_EQ(after.takeStart, perf.take.captureNext.load());
    const standin::TakeAssembly take = assembledTake(rig);
    EXPECT_EQ(take.end(), after.takeStart - deltaB);
    EXPECT_TRUE(holdsTrack(take, rig.track, {kT0, take.end()}));
}

TEST_F(Take, StatReportsTheGapsThatThePerformerHeard) {
    const std::uint64_t index = rig.stream(kT0, 40 * kCycle);
    rig.runCard(60 * kCycle);
    rig.stream(index + 60 * kCycle, CoreRig::kRate);

    std::array<std::uint64_t, 80> extras{};
    ASSERT_EQ(zv_dec_stat_x(rig.sent(FrameType::stat).at(0), extras), 68);
    EXPECT_EQ(extras[24], 1U);
    EXPECT_EQ(extras[25], index);
    // The whole stretch that the producer left out: the frames played after the track's end, and then those of the
    // hole below the next block's start, silent too.
    EXPECT_EQ(extras[26], 60 * kCycle);
    EXPECT_LT(perf.playback.underrunFrames, 60 * kCycle);
    EXPECT_EQ(rig.sent(FrameType::ping).size(), 1U);
}

/// Rounds of the network thread between the card's cycles, each round's frames taken by the kernel in one write.
class MetersBesideTheTake : public testing::Test {
protected:
    struct Write {
        std::size_t takeFrames = 0;
        std::vector<std::int64_t> meterTimesUs;
    };

    MetersBesideTheTake() {
        zv_welcome welcome = CoreRig::plainWelcome();
        welcome.caps = ZV_CAP_METERS;
        rig.receive(standin::welcomeFrame(welcome));
    }

    /// One cycle and rounds 0, 1 and 2 ms after it, each a write; with `minus`, the cycle's backing track first.
    void cycleWithRounds(bool minus) {
        if (minus) rig.receiveMinus(index, kCycle);
        index += minus ? kCycle : 0;
        rig.cycle();
        for (const double afterMs : {0.0, 1.0, 2.0}) {
            zv_perf_poll(*rig.perf, rig.now + ticksFromMs(afterMs));
            Write& write = writes.emplace_back();
            write.takeFrames = rig.sent(FrameType::take).size();
            for (const zv_ctl_msg& meters : controlMessages(rig, "mt")) write.meterTimesUs.push_back(meters.list[0]);
            rig.forgetSent();
        }
    }

    static int cyclesOf(double seconds) { return static_cast<int>(seconds * CoreRig::kRate / kCycle); }

    CoreRig rig{0, [](zv_perf& perf) { ASSERT_EQ(zv_perf_meters_on(perf, ""), 0); }};
    std::uint64_t index = kT0;
    std::vector<Write> writes;
};

TEST_F(MetersBesideTheTake, LeaveInTheTakesWriteAtMost25ASecondAndAloneWhileNoTakeFlows) {
    for (int cycle = 0; cycle < cyclesOf(0.2); ++cycle) cycleWithRounds(false);
    const auto metersAlone = [&](std::span<const Write> some) {
        return std::ranges::count_if(some, [](const Write& w) { return !w.meterTimesUs.empty() && w.takeFrames == 0; });
    };
    // Before the first backing track there is no take, and the meters go alone, the first at once.
    EXPECT_FALSE(writes.front().meterTimesUs.empty());
    EXPECT_GE(metersAlone(writes), 5);

    writes.clear();
    for (int cycle = 0; cycle < cyclesOf(2); ++cycle) cycleWithRounds(true);
    ASSERT_TRUE(rig.perf->session.anchor.live);
    // The take flows once the session is anchored on its first backing track, within the first half second.
    const std::span<const Write> live = std::span(writes).subspan(writes.size() / 4);
    EXPECT_EQ(metersAlone(live), 0);

    std::vector<std::int64_t> timesUs;
    for (const Write& write : writes) std::ranges::copy(write.meterTimesUs, std::back_inserter(timesUs));
    ASSERT_GE(timesUs.size(), 40U);
    EXPECT_LE(timesUs.size(), 50U);
    // Due 40 ms after the last, a message waits at most a cycle and a round, and the rounds here come 1 ms apart.
    constexpr std::int64_t kCycleUs = 1'000'000 * kCycle / CoreRig::kRate;
    for (std::size_t i = 1; i < timesUs.size(); ++i) {
        EXPECT_GE(timesUs[i] - timesUs[i - 1], 40'000) << i;
        EXPECT_LE(timesUs[i] - timesUs[i - 1], 40'000 + kCycleUs + 2'000 + 1'000) << i;
    }
}

// The meters' class lets no CONTROL frame of the round behind it: after a WELCOME the producer has the whole state and
// its mark before the first meters, and a state that the performer changed before the meters of the same round.
TEST_F(MetersBesideTheTake, LeaveAfterTheRoundsControlFrames) {
    const auto namesSent = [&] {
        std::vector<std::string> names;
        for (const zv_frame& frame : rig.sent(FrameType::control)) {
            if (zv_ctl_msg message; zv_dec_ctl(frame, message) == 0) names.emplace_back(message.name);
        }
        rig.forgetSent();
        return names;
    };
    const auto before = [](const std::vector<std::string>& names, std::string_view first, std::string_view then) {
        const auto firstAt = std::ranges::find(names, first);
        return firstAt != names.end() && firstAt < std::ranges::find(names, then);
    };
    rig.forgetSent();
    zv_perf_poll(*rig.perf, rig.now);
    EXPECT_TRUE(before(namesSent(), "snapshot", "mt"));

    int withMeters = 0;
    for (int cycle = 0; cycle < cyclesOf(2); ++cycle) {
        rig.perf->control.setByPerformer(Param::music, {.kind = zv_pkind::level, .level = 0.5 + 0.001 * cycle});
        rig.receiveMinus(index, kCycle);
        index += kCycle;
        rig.cycle();
        zv_perf_poll(*rig.perf, rig.now);
        const std::vector<std::string> names = namesSent();
        if (std::ranges::find(names, "mt") == names.end()) continue;
        ++withMeters;
        EXPECT_TRUE(before(names, "music", "mt")) << cycle;
    }
    EXPECT_GE(withMeters, 40);
}

class Resend : public WelcomedCore {
protected:
    /// Asks for blocks of 1,024 frames and plays the blackbox that reads them.
    void makeBlocksWait(std::uint64_t count) {
        perf.resendQueue = zv_rsv_new();
        zv_tagset request{.session = 7, .t0 = kT0};
        zv_rs_add(request.tags, kT0, kT0 + count * 1024);
        rig.receive(standin::tagsetFrame(FrameType::rsreq, request));
        while (const auto piece = zv_rsv_take(*perf.resendQueue)) {
            zv_rsv_done(*perf.resendQueue, *piece, piece->frames, std::vector<float>(2048, 0.5F), false, 0);
        }
    }

    void reportTransport(bool rolling) {
        std::array<std::uint64_t, 52> extras{};
        extras[45] = 1;
        extras[51] = rolling;
        rig.receive(standin::statFrame({}, extras));
    }
};

TEST_F(Resend, KeepsToTheLiveStreamsPace) {
    makeBlocksWait(20);
    reportTransport(false);
    rig.runCard(11 * 1024);
    EXPECT_EQ(rig.sent(FrameType::rsdata).size(), 10U);
}

TEST_F(Resend, WaitsAfterTroubleOnlyWhileTheProducerRolls) {
    makeBlocksWait(2);
    reportTransport(true);
    core::noteLateMinus(perf, rig.now);
    rig.runCard(4 * CoreRig::kRate);
    EXPECT_EQ(rig.sent(FrameType::rsdata).size(), 0U);
    reportTransport(false);
    rig.runCard(4096);
    EXPECT_EQ(rig.sent(FrameType::rsdata).size(), 2U);
}

} // namespace
} // namespace zv::test
