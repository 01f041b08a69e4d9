#include "support/views/view_host.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/screens/settings/audio_settings_view.h"
#include "ui/screens/settings/settings_fixture.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zv::test {
namespace {

const L10n en(ZVLang::en);
const L10n ru(ZVLang::ru);

TEST(StorageTab, WordsSizesAndLimits) {
    EXPECT_EQ(ArtistSettingsView::effectiveLimitGB(BlackBoxLimit::automatic, 256'000'000'000), 20);
    EXPECT_EQ(ArtistSettingsView::effectiveLimitGB(BlackBoxLimit::automatic, 120'000'000'000), 12);
    // As the engine keeps it: a tenth of the disk, however small.
    EXPECT_DOUBLE_EQ(ArtistSettingsView::effectiveLimitGB(BlackBoxLimit::automatic, 64'000'000'000), 6.4);
    EXPECT_DOUBLE_EQ(ArtistSettingsView::effectiveLimitGB(BlackBoxLimit::automatic, 9'000'000'000), 0.9);
    EXPECT_DOUBLE_EQ(ArtistSettingsView::effectiveLimitGB(BlackBoxLimit::automatic, 31'457'280), 0.0031457280);
    EXPECT_EQ(ArtistSettingsView::effectiveLimitGB(BlackBoxLimit::automatic, std::nullopt), 20);
    EXPECT_EQ(ArtistSettingsView::effectiveLimitGB(BlackBoxLimit::gb50, 64'000'000'000), 50);

    const struct {
        std::int64_t bytes;
        QString english, russian;
    } sizes[] = {{1'234'567'890, "1.2", "1,2"}, {2'000'000'000, "2", "2"},    {9'960'000'000, "10", "10"},
                 {9'940'000'000, "9.9", "9,9"}, {12'300'000'000, "12", "12"}, {-5, "0", "0"}};
    for (const auto& c : sizes) {
        EXPECT_EQ(ArtistSettingsView::sizeText(c.bytes, en), en(SK::as_bb_gb, {{"n", c.english}}));
        EXPECT_EQ(ArtistSettingsView::sizeText(c.bytes, ru), ru(SK::as_bb_gb, {{"n", c.russian}}));
    }
    // Below a gigabyte a size reads in megabytes, so that a small disk's figures are not all "0".
    EXPECT_EQ(ArtistSettingsView::sizeText(12'300'000, en), en(SK::as_bb_mb, {{"n", "12"}}));
    EXPECT_EQ(ArtistSettingsView::sizeText(999'600'000, ru), ru(SK::as_bb_mb, {{"n", "1000"}}));
    EXPECT_EQ(ArtistSettingsView::limitTitle(BlackBoxLimit::automatic, en, 0.0031457280),
              en(SK::as_limit_auto_mb, {{"n", "3"}}));
    EXPECT_EQ(ArtistSettingsView::limitTitle(BlackBoxLimit::automatic, ru, 6.4), ru(SK::as_limit_auto, {{"n", "6,4"}}));
    EXPECT_EQ(ArtistSettingsView::limitTitle(BlackBoxLimit::automatic, en, 20), en(SK::as_limit_auto, {{"n", "20"}}));

    const SK one = SK::as_bb_pending_one, few = SK::as_bb_pending_few, many = SK::as_bb_pending_many;
    const std::pair<int, SK> russian[] = {{1, one},   {21, one},  {101, one},  {2, few},   {3, few},
                                          {4, few},   {22, few},  {104, few},  {5, many},  {11, many},
                                          {12, many}, {14, many}, {111, many}, {112, many}};
    for (const auto& [n, key] : russian) {
        EXPECT_EQ(ArtistSettingsView::pendingText(n, ru), ru(key, {{"n", QString::number(n)}})) << n;
    }
    EXPECT_EQ(ArtistSettingsView::pendingText(1, en), en(one, {{"n", "1"}}));
    EXPECT_EQ(ArtistSettingsView::pendingText(2, en), en(many, {{"n", "2"}}));

    EXPECT_EQ(ArtistSettingsView::storageFraction(30, 20), 1);
    EXPECT_EQ(ArtistSettingsView::storageFraction(3, 0), 0);
    EXPECT_EQ(ArtistSettingsView::usesPieces(1'500'000'000, 20, en).join(""),
              en(SK::as_uses, {{"used", ArtistSettingsView::sizeText(1'500'000'000, en)},
                               {"limit", en(SK::as_bb_gb, {{"n", "20"}})}}));
    EXPECT_EQ(ArtistSettingsView::usesPieces(0, 0.0031457280, en).join(""),
              en(SK::as_uses, {{"used", en(SK::as_bb_gb, {{"n", "0"}})}, {"limit", en(SK::as_bb_mb, {{"n", "3"}})}}));
}

TEST(SoundTab, WordsGainsWithATrueMinus) {
    const struct {
        double db;
        QString english, russian;
    } cases[] = {
        {-0.04, "+0.0", "+0,0"}, {-3.25, "\u22123.3", "\u22123,3"}, {15, "+15.0", "+15,0"}, {6.05, "+6.1", "+6,1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ArtistSettingsView::gainText(c.db, en), en(SK::as_gain_db, {{"db", c.english}})) << c.db;
        EXPECT_EQ(ArtistSettingsView::gainText(c.db, ru), ru(SK::as_gain_db, {{"db", c.russian}})) << c.db;
    }
    EXPECT_EQ(ArtistSettingsView::trimClamp(15), 12);
}

TEST(SoundTab, ShowsAMissingDeviceByItsSavedNameFirst) {
    SettingsFixture fixture;
    const ZVSettingsDevicesCard::Pop pop =
        ArtistSettingsView::devicePop(fixture.audio, QString("gone"), fixture.audio.devices(), "none", "Old Box", en);
    ASSERT_FALSE(pop.options.empty());
    EXPECT_EQ(pop.options.front().first, QString("gone"));
    EXPECT_EQ(pop.value, en(AK::au_missing_item, {{"dev", "Old Box"}}));
    EXPECT_EQ(pop.options.front().second, pop.value);
    EXPECT_FALSE(pop.warn);

    const ZVSettingsDevicesCard::Pop talk = ArtistSettingsView::talkDevicePop(fixture.audio, QString("lost-mic"), en);
    EXPECT_EQ(talk.options[0].first, std::nullopt) << "the same-as-input entry stays first";
    EXPECT_EQ(talk.options[1].first, QString("lost-mic"));
    EXPECT_TRUE(talk.warn);
}

TEST(SoundTab, OffersTheTalkbackChannelsThatRecordingLeavesFree) {
    SettingsFixture fixture;
    fixture.devices->plug(ZVAudioDevice::withChannels("octo", "Octo", 4, 2, 48000));
    ASSERT_TRUE(fixture.audio.setDevice("octo"));
    ASSERT_TRUE(fixture.audio.setInput(1, true));
    std::optional<ArtistSettingsView::TalkMicChoice> choice = ArtistSettingsView::talkMicChoice(fixture.audio, en);
    ASSERT_TRUE(choice);
    std::vector<int> channels;
    for (const auto& [channel, title] : choice->opts) channels.push_back(channel);
    EXPECT_EQ(channels, (std::vector{3, 4})) << "a recorded pair is not offered";

    ASSERT_TRUE(fixture.audio.setInput(2, false));
    choice = ArtistSettingsView::talkMicChoice(fixture.audio, en);
    channels.clear();
    for (const auto& [channel, title] : choice->opts) channels.push_back(channel);
    EXPECT_EQ(channels, (std::vector{0, 1, 3, 4})) << "same as recording comes first, in place of channel 2";
}

TEST(SoundTab, TheTalkbackMicrophoneNamesAChannelOnlyWhenThereIsOne) {
    SettingsFixture fixture;
    fixture.audio.engineStarted();
    EXPECT_EQ(ArtistSettingsView::talkMicValue(fixture.audio, en), en(AK::au_r290_same_rec));

    UserDefaults defaults;
    PerformerAudio none(std::make_shared<ZVFakeAudioDevices>(AudioDevices{}, "mic", "duo"), defaults);
    ASSERT_EQ(ArtistSettingsView::talkMicChoice(none, en), std::nullopt);
    EXPECT_EQ(ArtistSettingsView::talkMicValue(none, en), "\u2014") << "no devices: no input 0";
}

TEST(SoundTab, ReadsTheTalkbackMicrophoneOnlyWhileItGivesALevel) {
    SettingsFixture fixture;
    ASSERT_TRUE(fixture.audio.setTalkDevice("mic"));
    ASSERT_TRUE(fixture.audio.resolved().talkUID);
    std::optional<double> peak;
    fixture.audio.fact = [&peak] { return std::optional(ZVAudioNow{.talkPeak = peak, .talkRMS = 0.1}); };
    const struct {
        const char* what;
        std::optional<double> peak;
        std::optional<double> reading;
    } cases[] = {
        {"half scale", 0.5, 20 * std::log10(0.5)},
        {"no peak", std::nullopt, std::nullopt},
        {"at the floor", 0.00001, std::nullopt},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh state each time, so that its peak holder keeps no earlier reading.
        ArtistSettingsState state;
        peak = c.peak;
        const std::optional<ZVStereoReading> read = ArtistSettingsView::talkReading(fixture.audio, state, false);
        EXPECT_EQ(read ? std::optional(read->left.peakDB) : std::nullopt, c.reading) << c.what;
    }
}

/// The devices card edits a draft, and only Apply hands it to the engine.
TEST(SoundTab, ABufferChangeWaitsForApply) {
    SettingsFixture fixture;
    std::vector<ZVAudioResolved> applied;
    fixture.audio.apply = [&applied](const ZVAudioResolved& resolved) { applied.push_back(resolved); };
    fixture.audio.engineStarted();
    fixture.state.tab = ArtistSettingsTab::sound;
    auto* view = new ArtistSettingsView(fixture.inputs());
    ViewHost host(view, ArtistSettingsView::size);
    settleViews();

    const int before = fixture.audio.form().applied().buffer;
    const int wanted = before == 512 ? 1024 : 512;
    fixture.audio.formSetBuffer(wanted);
    settleViews();
    EXPECT_TRUE(applied.empty());
    EXPECT_NE(fixture.audio.choice().bufferFrames, wanted) << "the draft is not the choice";
    QWidget* apply = findNamed(view, en(AK::au_r990_apply));
    ASSERT_TRUE(apply);
    EXPECT_TRUE(apply->isEnabled());
    ASSERT_TRUE(fixture.audio.formApply());
    EXPECT_EQ(fixture.audio.choice().bufferFrames, wanted);
}

TEST(GeneralTab, ShowsTheAirDropCardOnlyWherePeerToPeerWifiIs) {
    for (const bool present : {false, true}) {
        SettingsFixture fixture;
        fixture.model->awdl =
            std::make_shared<ZVAwdlGuard>(nullptr, nullptr, nullptr, fixture.clock, [present] { return present; });
        fixture.state.tab = ArtistSettingsTab::gen;
        auto* view = new ArtistSettingsView(fixture.inputs());
        ViewHost host(view, ArtistSettingsView::size);
        settleViews();
        EXPECT_EQ(findNamed(view, "AirDrop") != nullptr, present);
        EXPECT_TRUE(findNamed(view, en(SK::as_language))) << present;
    }
}

TEST(ShortcutsTab, ClosingTheWindowEndsARecording) {
    SettingsFixture fixture;
    fixture.state.tab = ArtistSettingsTab::shortcuts;
    auto* view = new ArtistSettingsView(fixture.inputs());
    ViewHost host(view, ArtistSettingsView::size);
    settleViews();
    fixture.state.beginKeyRecording(ArtistShortcut::mic);
    ASSERT_EQ(fixture.state.recording(), ArtistShortcut::mic);

    // Closing the settings window only hides it, with the tab still in it.
    host.hide();
    settleViews();
    EXPECT_EQ(fixture.state.recording(), std::nullopt) << "the other windows' shortcuts stay suspended";
    host.show();
    settleViews();
    EXPECT_EQ(fixture.state.recording(), std::nullopt);
}

TEST(AudioCard, KeepsAnUnpluggedDeviceListedAsMissing) {
    SettingsFixture fixture;
    ASSERT_TRUE(fixture.audio.setDevice("duo"));
    fixture.devices->unplug("duo");
    fixture.audio.devicesChanged();
    const AudioSettingsView::DeviceItems output = AudioSettingsView::outputDeviceItems(fixture.audio, en);
    ASSERT_FALSE(output.second.empty());
    EXPECT_EQ(output.second.front().first, QString("duo"));
    EXPECT_EQ(output.first, en(AK::au_missing_item, {{"dev", "Studio Duo"}}));

    EXPECT_EQ(AudioSettingsView::rateText(44100, ru), ru(AK::au_rate_v, {{"khz", "44,1"}}));
    EXPECT_EQ(AudioSettingsView::rateText(48000, en), en(AK::au_rate_v, {{"khz", "48"}}));
    EXPECT_EQ(AudioSettingsView::rateText(std::nullopt, en), en(AK::au_rate_none));
}

} // namespace
} // namespace zv::test
