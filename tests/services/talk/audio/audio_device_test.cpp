#include "services/talk/audio/audio_device.h"

#include "os/clock.h"
#include "services/talk/audio/probe.h"
#include "support/basics/temp_folder.h"

#include <gmock/gmock.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>

namespace zv {
namespace {

using Block = std::array<float, ZVTAudioDevice::kBlockSamples>;

/// Plays what it last recorded.
struct Echo : ZVTAudioDevice::Delegate {
    void deliverRecorded(std::span<const std::int16_t, 480> block) override { pcm.assign(block.begin(), block.end()); }
    bool fetchPlayout(std::span<std::int16_t, 480> block) override {
        std::ranges::copy(pcm, block.begin());
        return !pcm.empty();
    }
    std::vector<std::int16_t> pcm;
};

TEST(TalkAudioDevice, ConvertsBlocksAndPassesThemOnlyWhileOpenAndRunning) {
    Echo echo;
    ZVTAudioDevice device;
    device.initializeWithDelegate(echo);
    const Block spoken = {1, -1, -1.5F, 1.5F, 0.5F, NAN};
    Block heard = {7};

    zvt_push(&device, spoken.data());
    EXPECT_EQ(zvt_pull(&device, heard.data()), 0);
    device.setRecording(true);
    device.setPlaying(true);
    EXPECT_EQ(zvt_pull(&device, heard.data()), 0) << "WebRTC has nothing";
    device.close();
    zvt_push(&device, spoken.data());
    zvt_push(nullptr, spoken.data());
    EXPECT_EQ(zvt_pull(nullptr, heard.data()), 0);
    EXPECT_TRUE(echo.pcm.empty());
    EXPECT_EQ(heard[0], 7);

    device.reopen();
    zvt_push(&device, spoken.data());
    EXPECT_THAT(std::span(echo.pcm).first(6), testing::ElementsAre(32767, -32767, -32768, 32767, 16384, 0));
    EXPECT_EQ(zvt_pull(&device, heard.data()), 1);
    EXPECT_EQ(heard[2], -1);

    device.terminateDevice();
    zvt_push(&device, spoken.data());
    EXPECT_THAT(device.counters(), testing::FieldsAre(1, 3, 1, 2));
}

TEST(TalkProbe, TracesHowStrongTheTwoTonesAre) {
    const test::TempFolder folder;
    Block tone;
    for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = 0.25 * std::sin(2 * std::numbers::pi * n / 48);

    zvt_probe_block(true, tone.data());
    ASSERT_EQ(zvt_probe_open(folder / "tap"), 0);
    const double before = os::monotonicSeconds();
    zvt_probe_block(false, tone.data());
    const double after = os::monotonicSeconds();
    EXPECT_EQ(zvt_probe_open(folder / "missing/tap"), -1);
    // A link at the name, as another user can plant in a folder open to all, is not followed.
    std::filesystem::create_symlink(folder / "tap", folder / "linked");
    EXPECT_EQ(zvt_probe_open(folder / "linked"), -1);
    zvt_probe_block(true, tone.data());

    std::stringstream trace;
    trace << std::ifstream(folder / "tap").rdbuf();
    EXPECT_THAT(trace.str(), testing::MatchesRegex("[0-9]+\\.[0-9]{6} pull 0\\.25000 0\\.00000\n"));
    const double written = std::stod(trace.str());
    EXPECT_GE(written, before - 1e-6);
    EXPECT_LE(written, after + 1e-6);
}

/// The filter as it ran alone, one frequency a pass.
double goertzelAlone(std::span<const float> samples, double hertz) {
    const double feedback = 2 * std::cos(2 * std::numbers::pi * hertz / 48000);
    double last = 0;
    double beforeLast = 0;
    for (const float sample : samples) beforeLast = std::exchange(last, sample + feedback * last - beforeLast);
    const double power = last * last + beforeLast * beforeLast - feedback * last * beforeLast;
    return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size());
}

TEST(TalkProbe, MeasuresBothTonesInOnePassToTheSameBitsAsOneAtATime) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<Block> blocks;
    for (int index = 0; index < 1500; ++index) {
        Block& block = blocks.emplace_back();
        const double hertz = 20.0 + 6.0 * index;
        const float scale = std::ldexp(1.0F, index % 180 - 150); // from below the normal floats to near their top
        for (std::size_t n = 0; n < block.size(); ++n) {
            const double tone = std::sin(2 * std::numbers::pi * hertz * static_cast<double>(n) / 48000);
            block[n] = scale * static_cast<float>(index % 3 == 0 ? noise(random) : tone + 0.01 * noise(random));
        }
    }
    blocks.push_back({});
    blocks.emplace_back().fill(std::numeric_limits<float>::max());
    for (const Block& block : blocks) {
        const auto [low, high] = toneMagnitudes(block, 1000, 2500);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(low), std::bit_cast<std::uint64_t>(goertzelAlone(block, 1000)));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(high), std::bit_cast<std::uint64_t>(goertzelAlone(block, 2500)));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(toneMagnitude(block, 1000)), std::bit_cast<std::uint64_t>(low));
    }
}

TEST(TalkProbe, WritesEachMagnitudeAsPrintfWouldInTheCLocale) {
    const test::TempFolder folder;
    ASSERT_EQ(zvt_probe_open(folder / "tap"), 0);
    // Tones whose magnitudes round at the fifth decimal, and blocks as loud as floats go.
    std::vector<Block> blocks;
    for (const double amplitude : {0.0, 0.25, 0.123456789, 1.000005, 3.0e-6, 7.5e-6, 1.0e30, 3.0e38}) {
        Block& block = blocks.emplace_back();
        for (std::size_t n = 0; n < block.size(); ++n) {
            block[n] = static_cast<float>(amplitude * (std::sin(2 * std::numbers::pi * n / 48) +
                                                       (0.3 * std::sin(2 * std::numbers::pi * n / 19.2))));
        }
        zvt_probe_block(blocks.size() % 2 == 0, block.data());
    }
    ASSERT_EQ(zvt_probe_open(folder / "next"), 0);

    std::ifstream trace(folder / "tap");
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        std::string time;
        std::string direction;
        std::string low;
        std::string high;
        trace >> time >> direction >> low >> high;
        EXPECT_THAT(time, testing::MatchesRegex("[0-9]+\\.[0-9]{6}"));
        EXPECT_EQ(direction, index % 2 == 0 ? "pull" : "push");
        std::array<char, 128> expected{};
        std::snprintf(expected.data(), expected.size(), "%.5f", toneMagnitude(blocks[index], 1000));
        EXPECT_EQ(low, expected.data()) << index;
        std::snprintf(expected.data(), expected.size(), "%.5f", toneMagnitude(blocks[index], 2500));
        EXPECT_EQ(high, expected.data()) << index;
    }
}

TEST(TalkProbe, WritesMagnitudesAsPrintfDoesEvenOnTheHalfAndBesideIt) {
    std::vector<double> values = {
        0,        1e-300,       4.9e-6,       5e-6, 0.015625, 0.046875, 0.078125,
        1.5 / 64, 99999.999995, 9.99999999e9, 1e10, 1e30,     3e38,     std::numeric_limits<double>::infinity()};
    // Those that the filter never gives, written with their signs as before.
    for (const double negative : {-0.0, -1e-7, -2.5, -std::numeric_limits<double>::infinity()})
        values.push_back(negative);
    for (int odd = 1; odd < 2000; odd += 2) {
        // Ties at the fifth decimal, small and as large as the fast path goes.
        for (const double whole : {0.0, 12345678.0, 9999999999.0}) values.push_back(whole + odd / 64.0);
    }
    for (int units = 0; units < 20000; units += 7) {
        for (const double whole : {0.0, 12345678.0, 9999999999.0}) {
            // Beside each rounding point, a few units of the last place either way.
            double point = whole + (units + 0.5) / 100000;
            for (int step = 0; step < 4; ++step) point = std::nextafter(point, 0.0);
            for (int step = 0; step < 8; ++step) values.push_back(point = std::nextafter(point, 1e11));
        }
    }
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int index = 0; index < 20000; ++index) values.push_back(unit(random) * std::pow(10.0, index % 18 - 8));

    for (const double value : values) {
        std::array<char, 400> written{};
        std::array<char, 400> expected{};
        *writeMagnitude(written.data(), written.data() + written.size() - 1, value) = 0;
        std::snprintf(expected.data(), expected.size(), "%.5f", value);
        EXPECT_STREQ(written.data(), expected.data()) << std::hexfloat << value;
    }
    // NaN as the general formatting of a double writes it, sign and all.
    for (const double nan : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
        std::array<char, 8> written{};
        std::array<char, 8> expected{};
        *writeMagnitude(written.data(), written.data() + written.size() - 1, nan) = 0;
        *std::to_chars(expected.data(), expected.data() + expected.size() - 1, nan, std::chars_format::fixed, 5).ptr =
            0;
        EXPECT_STREQ(written.data(), expected.data());
    }
}

TEST(TalkProbe, WritesTheTimeAsTheClocksSecondsWereWrittenForEachReading) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    std::vector<std::uint64_t> readings = {0, 1, 499, 500, 501, 999, 1000, 1500, 999'999'499, 999'999'500, kSecond - 1,
                                           // Zeros leading the fraction.
                                           7 * kSecond + 1'000, 12 * kSecond + 50'000, 345 * kSecond + 9'999'501,
                                           // On a tie between two microseconds: either way to the even one.
                                           100 * kSecond + 7'812'500, 100 * kSecond + 23'437'500,
                                           // Past the fast path, and the clock's last reading.
                                           999'999'999 * kSecond + 999'999'500, 4'000'000'000 * kSecond + 1'234,
                                           std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t seconds : {0ULL, 3ULL, 86'400ULL, 31'536'000ULL, 999'999'998ULL}) {
        // Every tie, each reading beside a half microsecond, and the ones that lead with zeros.
        for (std::uint64_t odd = 1; odd < 128; odd += 2) readings.push_back(seconds * kSecond + odd * 7'812'500);
        for (const std::uint64_t fraction : {0ULL, 1'000ULL, 49'999ULL, 50'500ULL, 999'500ULL, 9'999'500ULL}) {
            for (std::uint64_t beside = 0; beside < 7; ++beside)
                readings.push_back(seconds * kSecond + fraction + beside);
        }
    }
    std::mt19937_64 random(29);
    for (int index = 0; index < 20000; ++index) {
        // Up to 31 years, each third on the half microsecond.
        const std::uint64_t reading = random() % (kSecond * 1'000'000'000);
        readings.push_back(index % 3 == 0 ? reading / 1000 * 1000 + 500 : reading);
    }

    for (const std::uint64_t reading : readings) {
        std::array<char, 40> written{};
        std::array<char, 40> expected{};
        *writeTime(written.data(), written.data() + written.size() - 1, reading) = 0;
        // As the clock gave it in seconds, and as they were written.
        const double seconds = static_cast<double>(reading / kSecond) + static_cast<double>(reading % kSecond) / 1e9;
        *std::to_chars(expected.data(), expected.data() + expected.size() - 1, seconds, std::chars_format::fixed, 6)
             .ptr = 0;
        EXPECT_STREQ(written.data(), expected.data()) << reading;
    }
}

} // namespace
} // namespace zv
