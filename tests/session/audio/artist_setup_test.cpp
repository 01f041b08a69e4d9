#include "session/audio/artist_setup.h"

#include "session/audio/audio_rig.h"

#include <cmath>

namespace zv::test {
namespace {

using Step = ArtistSetup::Step;
using Tone = ArtistSetup::Tone;
using SetupState = PerformerPrefs::SetupState;

class SetupAssistant : public AudioRig {
protected:
    PerformerPrefs prefs{nullptr};
    ArtistSetup setup{audio, prefs};

    void advanceTo(Step step) {
        for (int press = 0; press < 5 && setup.step() != step; ++press) setup.next();
        ASSERT_EQ(setup.step(), step);
    }
};

TEST_F(SetupAssistant, OffersBuiltInHalvesAsOneAndVirtualDevicesOnlyWhileChosen) {
    hardware->plug(device("loop", "Loopback", 2, 2, ZVAudioTransport::virtualDevice));
    const std::vector<ArtistSetup::Interface> offered{
        {"speakers", "mic", "Laptop", {}, ZVAudioTransport::builtIn, true},
        {"usb", {}, "Desk Four", {}, ZVAudioTransport::usb, false}};
    EXPECT_EQ(setup.interfaces(), offered);
    audio.setDevice("loop");
    EXPECT_EQ(setup.selected().value().name, "Loopback");

    EXPECT_TRUE(setup.choose(offered[1]));
    setup.setInput(3);
    setup.choose(offered[1]);
    EXPECT_EQ(setup.inputChannel(), 3);
    setup.setTalkSeparate(true);
    EXPECT_EQ(audio.choice->talkUID, "mic");
    audio.setRecording(true);
    EXPECT_FALSE(setup.choose(offered[0]));
}

TEST(SetupPairName, KeepsWhatBothChannelNamesShare) {
    EXPECT_EQ(ArtistSetup::pairName(1, {"Main Out 1", "Main Out 2"}), "Main Out 1–2");
    EXPECT_EQ(ArtistSetup::pairName(3, {"", "", "Phones (11)", "Phones (12)"}), "Phones 3–4");
    EXPECT_EQ(ArtistSetup::pairName(1, {"L", "R"}), "1–2");
    EXPECT_EQ(ArtistSetup::pairName(1, {"Main Out 1"}), "1–2");
}

TEST_F(SetupAssistant, AStereoPairIsCompleteAndStartsOnAnOddChannel) {
    EXPECT_FALSE(setup.setStereo(true));
    const struct {
        int inputs, from, first;
    } cases[] = {{4, 4, 3}, {4, 3, 3}, {4, 2, 1}, {3, 3, 1}, {2, 2, 1}};
    for (const auto& each : cases) {
        hardware->plug(device("card", "Card", each.inputs, 2, ZVAudioTransport::usb));
        audio.setDevice("card");
        audio.setInput(each.from, false);
        setup.setStereo(true);
        EXPECT_EQ(audio.resolved->inCh, (ChannelPair{each.first, each.first + 1}))
            << each.from << " of " << each.inputs;
    }
    setup.setInput(2);
    EXPECT_FALSE(setup.inputStereo());
}

TEST_F(SetupAssistant, JudgesThePeakAndThenTheRoomOnce) {
    using enum ArtistSetup::LevelVerdict;
    advanceTo(Step::input);
    const std::pair<double, ArtistSetup::LevelVerdict> rising[] = {{-60, none}, {-59, raise},     {-18, good},
                                                                   {-6, good},  {INFINITY, good}, {-5.9, lower}};
    for (const auto& [db, verdict] : rising) {
        setup.level(db, 0);
        EXPECT_EQ(setup.verdict(), verdict) << db;
    }
    setup.resetPeak();
    setup.level(-10, 0);
    setup.next();
    EXPECT_TRUE(setup.levelSet());

    setup.level(-55, 10);
    setup.level(std::nullopt, 12.9);
    EXPECT_EQ(setup.noise(), ArtistSetup::NoiseVerdict::listening);
    setup.level(-100, 13);
    setup.level(-20, 14);
    EXPECT_EQ(setup.noise(), ArtistSetup::NoiseVerdict::quiet);

    setup.back();
    EXPECT_EQ(setup.peakDB(), -10);
    setup.next();
    setup.level(-50, 20);
    setup.level(-70, 23);
    EXPECT_EQ(setup.noise(), ArtistSetup::NoiseVerdict::noisy);
}

TEST_F(SetupAssistant, OneToneSoundsAtATime) {
    std::vector<std::function<void()>> endings;
    int stops = 0;
    setup.stopTone = [&] { ++stops; };
    setup.startTone = [&](const QString& uid, int first, Tone, std::function<void()> ended) {
        endings.push_back(std::move(ended));
        return uid == "speakers" && first == 1;
    };
    setup.playTone(Tone::left);
    setup.playTone(Tone::right);
    endings.front()();
    EXPECT_EQ(setup.toneLevels(), (ArtistSetup::ToneLevels{std::nullopt, -20}));
    setup.playTone(Tone::right);
    setup.playTone(Tone::both);
    setup.next();
    EXPECT_EQ(stops, 3);

    EXPECT_FALSE(setup.toneRefused());

    audio.setDevice("usb");
    setup.playTone(Tone::both);
    EXPECT_FALSE(setup.tone()) << "the player refused";
    EXPECT_TRUE(setup.toneRefused()) << "which the page says";
    audio.setDevice("speakers");
    setup.playTone(Tone::left);
    EXPECT_FALSE(setup.toneRefused()) << "until a tone plays";
}

TEST_F(SetupAssistant, AnEarlierToneEndingLeavesTheSameToneStartedAgainPlaying) {
    std::vector<std::function<void()>> endings;
    setup.startTone = [&](const QString&, int, Tone, std::function<void()> ended) {
        endings.push_back(std::move(ended));
        return true;
    };
    setup.playTone(Tone::left);
    setup.playTone(Tone::right);
    setup.playTone(Tone::left);
    ASSERT_EQ(endings.size(), 3U);
    endings[0]();
    EXPECT_EQ(setup.tone(), Tone::left) << "the first left tone's end is not the end of the one that plays";
    EXPECT_EQ(setup.toneLevels(), (ArtistSetup::ToneLevels{-20, std::nullopt}));
    endings[2]();
    EXPECT_FALSE(setup.tone());
}

TEST_F(SetupAssistant, EndsOnceAndALaterSkipDoesNotUndoACompletedRun) {
    std::vector<ArtistSetup::Outcome> outcomes;
    setup.onFinish = [&](auto outcome) { outcomes.push_back(outcome); };
    ArtistSetup::migrate(prefs, true);
    setup.finish();
    EXPECT_EQ(prefs.setupState(), SetupState::preexisting);

    advanceTo(Step::done);
    setup.change(Step::monitoring);
    setup.next();
    setup.finish();
    setup.closed();
    EXPECT_EQ(outcomes, std::vector{ArtistSetup::Outcome::done});
    ArtistSetup(audio, prefs).skip();
    EXPECT_EQ(prefs.setupState(), SetupState::done);
}

TEST_F(SetupAssistant, CannotGoOnWithoutAnInput) {
    hardware->unplug("mic");
    hardware->unplug("usb");
    EXPECT_EQ(setup.issue(), ArtistSetup::Issue::noDevices);
    EXPECT_EQ(setup.inputChannel(), 0);
    setup.next();
    EXPECT_EQ(setup.step(), Step::interface);
}

TEST_F(SetupAssistant, VirtualDevicesAloneAreNoInterfaceToGoOnWith) {
    for (const char* uid : {"speakers", "mic", "usb"}) hardware->unplug(uid);
    hardware->plug(device("loop", "Loopback", 2, 2, ZVAudioTransport::virtualDevice));
    EXPECT_TRUE(setup.interfaces().empty());
    EXPECT_EQ(setup.issue(), ArtistSetup::Issue::noDevices);
    EXPECT_FALSE(setup.canContinue());

    audio.setDevice("loop");
    EXPECT_EQ(setup.issue(), std::nullopt);
    EXPECT_TRUE(setup.canContinue());
}

} // namespace
} // namespace zv::test
