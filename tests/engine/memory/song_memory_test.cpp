#include "engine/memory/song.h"
#include "engine/memory/song_memory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::memory {
namespace {

using test::kRate;

constexpr std::int64_t kBlock = 480;
constexpr std::int64_t kBeat = kRate / 2;
constexpr std::int64_t kGap = 3 * kRate / 10;

const std::vector<Frame>& theSong() {
    static const std::vector<Frame> song = test::composeSong(1, 20 * kRate);
    return song;
}

/// A producer, a network and a card that take turns on one thread. The card plays 100 ms behind the stream.
class Studio {
public:
    std::unique_ptr<SongMemory> memory = SongMemory::create(zv_mem_par_default(kRate), nullptr);
    std::vector<Frame> sent;
    std::vector<Frame> heard;
    const std::vector<Frame>* song = &theSong();
    float gain = 1;
    std::int64_t gridError = 0; ///< How far the sound is ahead of what the ticks say.
    std::int64_t epoch = 1;

    void jumpToSecond(std::int64_t second) {
        jump_ = std::ssize(sent);
        place_ = second * kRate;
    }

    void play(std::int64_t frames, bool arrives = true) {
        for (; frames > 0; frames -= kBlock) {
            sendBlock(arrives);
            memory->settle();
            if (sent.size() - heard.size() > kRate / 10) playBlock();
        }
    }

    /// Returns the error of what was heard in the gap, relative to what was sent.
    double withhold(std::int64_t frames) {
        const std::size_t start = sent.size();
        play(frames, false);
        play(kRate / 2);
        double error = 0;
        double energy = 0;
        for (std::size_t i = start; i < start + asSize(frames); ++i) {
            error += std::pow(heard[i].left - sent[i].left, 2) + std::pow(heard[i].right - sent[i].right, 2);
            energy += std::pow(sent[i].left, 2) + std::pow(sent[i].right, 2);
        }
        return std::sqrt(error / energy);
    }

    [[nodiscard]] zv_ml_state lock() const { return zv_ml_get(memory->lock()); }
    [[nodiscard]] zv_mem_stat figures() const { return zv_mem_stat_get(memory->store()); }

private:
    void sendBlock(bool arrives) {
        const Index index = std::ssize(sent);
        if (place_ % kBeat == 0) {
            const GridEvent event{{index, kBeat << 16, place_ / kBeat, true}, epoch, jump_};
            memory->noteTransport(event, index);
            memory->takeGrid(event);
        }
        for (std::int64_t i = 0; i < kBlock; ++i) sent.push_back(gain * (*song)[asSize(place_++ + gridError)]);
        missing_.resize(sent.size(), arrives ? 0 : 1);
        if (arrives) memory->takeFrames(index, std::span(sent).last(kBlock));
    }

    void playBlock() {
        const std::size_t index = heard.size();
        for (std::size_t i = index; i < index + kBlock; ++i) heard.push_back(missing_[i] != 0 ? Frame() : sent[i]);
        memory->fillGaps(static_cast<Index>(index), std::span(heard).last(kBlock),
                         std::span(missing_).subspan(index, kBlock + zv_mem_xf(memory->store())));
    }

    Place place_ = 0;
    Index jump_ = 0;
    std::vector<std::uint8_t> missing_;
};

class SecondPass : public testing::Test {
protected:
    SecondPass() {
        studio.play(15 * kRate);
        studio.jumpToSecond(2);
    }

    Studio studio;
};

constexpr double kSilence = 1;

TEST_F(SecondPass, FillsAWithheldStretchWithTheSongAndLeavesNoSeam) {
    studio.play(4 * kRate);
    EXPECT_EQ(studio.lock().level, 2);
    EXPECT_EQ(studio.lock().lag, -13 * kRate);
    EXPECT_EQ(studio.withhold(kGap), 0);

    // Once more, where the tape by now changes from the second pass to the first.
    studio.play(3 * kRate);
    studio.jumpToSecond(4);
    studio.play(3 * kRate);
    EXPECT_LT(studio.withhold(kGap), 1e-6);

    for (std::size_t i = 0; i < studio.heard.size(); ++i)
        ASSERT_NEAR(studio.heard[i].left, studio.sent[i].left, 1e-6) << i;
    EXPECT_EQ(studio.figures().substitutions, 2U);
    EXPECT_EQ(studio.figures().filledFrames, 2U * kGap);
    EXPECT_EQ(studio.figures().holes, 0U);
}

TEST_F(SecondPass, FindsThePlaceByItsSoundWhenTheGridIsOff) {
    studio.gridError = 1234;
    studio.play(4 * kRate);
    EXPECT_EQ(studio.lock().lag, -13 * kRate + 1234);
    EXPECT_EQ(studio.withhold(kGap), 0);
}

TEST_F(SecondPass, FollowsASlipOfAFewFrames) {
    studio.play(3 * kRate);
    studio.gridError = 3;
    for (int step = 0; step < 50; ++step) {
        studio.play(kRate / 10);
        const float shown = studio.lock().correlation;
        EXPECT_EQ(shown, static_cast<float>(std::round(shown * 1e6) / 1e6)) << "in millionths: " << shown;
    }
    EXPECT_EQ(studio.lock().lag, -13 * kRate + 3);
    EXPECT_EQ(studio.withhold(kGap), 0);
}

TEST_F(SecondPass, PlaysMemoryAtTheLevelOfTheLiveTrack) {
    studio.gain = 0.8F;
    studio.play(6 * kRate);
    EXPECT_LT(studio.withhold(kGap), 0.01);
}

TEST_F(SecondPass, NeverLocksOnUnrelatedAudioNorLetsItOverwriteTheSong) {
    const std::vector<Frame> another = test::composeSong(2, 12 * kRate);
    studio.song = &another;
    studio.play(8 * kRate);
    EXPECT_EQ(studio.withhold(kGap), kSilence);
    EXPECT_EQ(zv_ml_diag_get(studio.memory->lock()).locks, 0U);
    EXPECT_EQ(studio.figures().holes, 1U);
    EXPECT_EQ(studio.figures().softEntries, 1U);

    studio.song = &theSong();
    studio.jumpToSecond(2);
    studio.play(3 * kRate);
    EXPECT_EQ(studio.withhold(kGap), 0);
}

TEST_F(SecondPass, LetsGoWhenTheMusicChanges) {
    studio.play(3 * kRate);
    ASSERT_EQ(studio.lock().phase, LockPhase::lock);
    const std::vector<Frame> another = test::composeSong(2, 8 * kRate);
    studio.song = &another;
    studio.play(kRate);
    EXPECT_EQ(studio.lock().phase, LockPhase::loss);
    EXPECT_EQ(studio.withhold(kGap), kSilence);
}

TEST_F(SecondPass, PlaysNothingFromAnotherEpochOrAfterAReset) {
    studio.epoch = 2;
    studio.play(5 * kRate / 2);
    ASSERT_EQ(studio.lock().level, 2);
    EXPECT_EQ(studio.withhold(kGap), kSilence);
    EXPECT_GT(studio.figures().epochRejects, 0U);

    studio.epoch = 1;
    studio.memory->reset();
    EXPECT_EQ(studio.figures().pages, 0U);
    studio.jumpToSecond(2);
    studio.play(3 * kRate);
    EXPECT_EQ(studio.withhold(kGap), kSilence);
}

TEST(LockEstimators, EveryShiftMethodAndWatchdogHoldsATrueMatchAndDropsAFalseOne) {
    using Watchdog = zv_ml_par::Watchdog;
    using Method = zv_ml_par::ShiftMethod;
    const std::vector<Frame> another = test::composeSong(2, kRate);
    const auto read = [](Place place, std::span<Frame> out) -> std::int64_t {
        if (place < 0) return 0;
        std::copy_n(theSong().begin() + place, out.size(), out.begin());
        return std::ssize(out);
    };
    const std::pair<Watchdog, Method> cases[] = {{Watchdog::muteOnBands, Method::timeDomain},
                                                 {Watchdog::shortCorrelation, Method::crossSpectrum},
                                                 {Watchdog::shortCorrelationAndBands, Method::crossSpectrum}};
    for (const auto& [watchdog, method] : cases) {
        const auto lock = zv_ml_new({.rate = kRate, .watchdog = watchdog, .shiftMethod = method}, read,
                                    [](std::int64_t) { return std::nullopt; });
        zv_ml_grid(*lock, {0, kBeat << 16, 4, true});
        for (Index index = 0; index < 5 * kRate; index += kBlock) {
            const std::int64_t lag = 2 * kRate + (index < kRate / 2 ? 500 : 497);
            zv_ml_feed(*lock, index, std::span(theSong()).subspan(asSize(index + lag), kBlock));
        }
        EXPECT_EQ(zv_ml_get(*lock).lag, 2 * kRate + 497) << static_cast<int>(watchdog);
        EXPECT_EQ(zv_ml_get(*lock).level, 2) << static_cast<int>(watchdog);
        zv_ml_feed(*lock, 5 * kRate, another);
        EXPECT_EQ(zv_ml_get(*lock).phase, LockPhase::loss) << static_cast<int>(watchdog);
        EXPECT_EQ(zv_ml_get_at(*lock, 5 * kRate)->level, 2);
    }
}

} // namespace
} // namespace zv::memory
