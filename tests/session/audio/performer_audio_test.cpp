#include "session/audio/audio_rig.h"

#include <cmath>

namespace zv::test {
namespace {

using AudioChoice = AudioRig;
using AudioLoss = AudioRig;
using AudioFeedback = AudioRig;
using AudioForm = AudioRig;
using Field = PerformerAudio::Field;
using AudioBanner = PerformerAudio::Banner;

TEST_F(AudioChoice, MigratesTheOlderSettingAndGivesWayToTheCommandLine) {
    store.setData("PerformerAudio", "{broken");
    store.set("PerformerDevice", "Desk Four");
    {
        PerformerAudio migrated(hardware, store);
        EXPECT_EQ(migrated.choice->deviceUID, "usb");
        EXPECT_EQ(migrated.choice->inChain, QStringList{"usb"});
        EXPECT_FALSE(store.contains("PerformerDevice"));
        migrated.setOutput(3);
        migrated.setBuffer(512);
    }
    EXPECT_EQ(PerformerAudio(hardware, store, "usb").choice->outputPair, 3);
    EXPECT_EQ(PerformerAudio(hardware, store, "absent").choice->outputPair, 3);

    const ZVAudioChoice overridden = PerformerAudio(hardware, store, "Laptop Speakers", "mic").choice();
    EXPECT_EQ(overridden.outputPair, 1);
    EXPECT_EQ(overridden.bufferFrames, 512);
    EXPECT_EQ(overridden.inputName, "Laptop Microphone");
    EXPECT_EQ(overridden.outChain, QStringList({"speakers", "usb"}));
    hardware->unplug("usb"); // nobody is left to hear of it
}

TEST_F(AudioChoice, GainsAndMonitoringActLiveWithoutARestart) {
    runEngine();
    QStringList live;
    audio.talkGain = [&](double db) { live << QString("talk %1").arg(db); };
    audio.inGain = [&](double db) { live << QString("in %1").arg(db); };
    audio.inMonitor = [&](bool on) { live << (on ? "on" : "off"); };
    audio.setTalkGain(35);
    audio.setInGain(-40);
    audio.setInGain(NAN);
    audio.setListen(true);
    audio.setInMonitor(true);
    audio.setListen(false);
    EXPECT_EQ(live.join(", "), "talk 20, in -20, in 0, off, on");
    EXPECT_FALSE(audio.choice->inMonitorChoice);
    EXPECT_EQ(audio.applies(), 0);
}

TEST_F(AudioChoice, AStereoInputGivesTalkAChannelOfItsOwn) {
    audio.setDevice("usb");
    audio.setInputDevice("usb");
    EXPECT_FALSE(audio.choice->inputUID);
    audio.setInput(2, false);
    EXPECT_EQ(audio.talkEffectiveCh(), 2);
    audio.setInput(1, true);
    EXPECT_EQ(audio.talkEffectiveDevice(), usb);
    EXPECT_EQ(audio.talkEffectiveCh(), 3);
    EXPECT_FALSE(audio.setTalkSameAsRecord());
}

TEST_F(AudioChoice, KeepsTheChosenBufferButRunsWithOneThatTheDeviceAllows) {
    ZVAudioDevice coarse = usb;
    coarse.bufferRange = BufferRange{256, 1024};
    hardware->plug(coarse);
    audio.setDevice("usb");
    audio.setBuffer(64);
    EXPECT_EQ(audio.choice->bufferFrames, 64);
    EXPECT_EQ(audio.resolved->bufferFrames, 256);
}

TEST_F(AudioLoss, MovesToAStandInAndBackAndNoticesEachLossOnce) {
    audio.setDevice("usb");
    runEngine();
    QStringList notices;
    audio.onLostNotice = [&](const PerformerAudio::Uid& used) { notices << used.value_or("none"); };

    hardware->unplug("usb");
    drain();
    EXPECT_EQ(audio.lostDevice(), "Desk Four");
    EXPECT_EQ(audio.form->applied().out, "usb");
    audio.dismissLostNotice();

    hardware->defaultOut = "headset";
    hardware->plug(device("headset", "Headset", 0, 2, ZVAudioTransport::bluetooth));
    EXPECT_EQ(audio.resolved->device->uid, "headset");
    hardware->plug(usb);
    drain();
    EXPECT_EQ(startedOn, QStringList({"speakers", "usb"})) << "never to a device that nobody chose";
    EXPECT_EQ(notices, QStringList({"none", "speakers", "none"}));
}

TEST_F(AudioLoss, DuringATakeNothingMovesUntilItEnds) {
    audio.setDevice("usb");
    runEngine();
    audio.setRecording(true);
    EXPECT_FALSE(audio.setOutput(3));
    hardware->unplug("usb");
    EXPECT_EQ(audio.banner(), (AudioBanner{AudioBanner::Kind::lost, "Desk Four"}));
    hardware->plug(usb);
    EXPECT_TRUE(startedOn.isEmpty());

    audio.setRecording(false);
    drain();
    EXPECT_EQ(startedOn, QStringList{"usb"});
    EXPECT_FALSE(audio.banner() || audio.pending() || audio.activeLost());
}

TEST_F(AudioLoss, WithoutAnyDeviceNothingIsAppliedAndNothingFails) {
    runEngine();
    hardware->list.clear();
    audio.devicesChanged();
    EXPECT_EQ(audio.applies(), 0);
    EXPECT_EQ(audio.banner(), (AudioBanner{AudioBanner::Kind::lost, "Laptop Speakers"}));
    audio.engineStopped();
    EXPECT_EQ(audio.banner(), AudioBanner{AudioBanner::Kind::noDevice});
    EXPECT_EQ(audio.talkEffectiveCh(), 0);
    EXPECT_FALSE(audio.setTalkInput(2));
}

TEST_F(AudioLoss, AChangeDuringAStartIsMadeGoodWhetherTheStartSucceedsOrFails) {
    audio.setDevice("usb");
    runEngine();
    const auto changeWhileStarting = [&](const std::function<void()>& change) {
        audio.engineStopped();
        audio.coreStarting = [] { return true; };
        change();
        audio.coreStarting = [] { return false; };
    };

    changeWhileStarting([&] { hardware->unplug("usb"); });
    audio.engineStarted(); // on the device that has just gone
    drain();
    EXPECT_EQ(startedOn, QStringList{"speakers"});

    changeWhileStarting([&] { hardware->plug(usb); });
    engine.reset();
    audio.engineStartFailed();
    drain();
    EXPECT_EQ(startedOn, QStringList({"speakers", "usb"}));
}

// A start whose device goes waits for it, as a running engine does, and is shown and moved as one would be: the
// lost device in the banner, a move where there is somewhere to go, and neither once the device is back.
TEST_F(AudioLoss, AStartThatWaitsForItsDeviceShowsTheLossAndMovesAsARunningEngineWould) {
    audio.setDevice("usb");
    runEngine();
    audio.engineStopped();
    audio.coreStarting = [] { return true; };
    audio.opening = [] { return PerformerAudio::Opening{"usb"}; };
    QStringList appliedTo;
    audio.apply = [&](const ZVAudioResolved& devices) { appliedTo << (devices.device ? devices.device->uid : "none"); };
    const AudioDevices all = hardware->list;
    const AudioBanner waiting{AudioBanner::Kind::lost, "Desk Four"};

    hardware->list = {microphone};
    audio.devicesChanged();
    EXPECT_EQ(audio.banner(), waiting);
    EXPECT_TRUE(appliedTo.isEmpty()) << "nowhere to go";
    hardware->list = all;
    audio.devicesChanged();
    EXPECT_FALSE(audio.banner());
    EXPECT_TRUE(appliedTo.isEmpty());

    audio.setRecording(true);
    hardware->unplug("usb");
    EXPECT_EQ(audio.banner(), waiting);
    EXPECT_TRUE(appliedTo.isEmpty()) << "not during a take";
    audio.setRecording(false);
    EXPECT_EQ(appliedTo, QStringList{"speakers"});
    audio.engineStartFailed();
    EXPECT_FALSE(audio.banner());
}

// A start that has moved and loses its new device too names that one, as it was listed, from then on.
TEST_F(AudioLoss, AStartThatMovedNamesTheDeviceThatItNowWaitsFor) {
    audio.setDevice("usb");
    runEngine();
    audio.engineStopped();
    audio.coreStarting = [] { return true; };
    QString opened = "usb";
    audio.opening = [&] { return PerformerAudio::Opening{opened}; };
    audio.apply = [&](const ZVAudioResolved& devices) { opened = devices.device ? devices.device->uid : "none"; };

    hardware->unplug("usb");
    ASSERT_EQ(opened, "speakers");
    hardware->unplug("speakers");
    const AudioBanner waiting{AudioBanner::Kind::lost, "Laptop Speakers"};
    EXPECT_EQ(audio.banner(), waiting);
    hardware->unplug("mic");
    EXPECT_EQ(audio.banner(), waiting);
}

// The engine cannot tell a device that went before it looked from one that never was, and fails; the performer's
// audio waits all the same, and starts again once a device arrives that it can run on, but not for other changes.
TEST_F(AudioLoss, AStartThatFailedStartsAgainWhenADeviceArrivesForIt) {
    audio.setDevice("usb");
    runEngine();
    cardOpens = false;
    hardware->list = {speakers, microphone};
    audio.revive();
    ASSERT_TRUE(audio.engineFailed());
    cardOpens = true;
    hardware->unplug("mic");
    drain();
    EXPECT_TRUE(startedOn.isEmpty()) << "no device arrived";

    hardware->plug(usb);
    drain();
    EXPECT_EQ(startedOn, QStringList{"usb"});
    EXPECT_FALSE(audio.engineFailed());
}

TEST_F(AudioLoss, TheEngineKnowsBestWhetherTheTalkMicrophoneIsThere) {
    audio.setTalkDevice("usb");
    hardware->unplug("usb");
    EXPECT_EQ(audio.talkMissing(), "Desk Four");
    hardware->plug(usb);
    runEngine();
    EXPECT_FALSE(audio.talkMissing());
    engine->talkMissing = true;
    EXPECT_EQ(audio.talkMissing(), "Desk Four");
}

TEST_F(AudioFeedback, ABurstOfChangesRestartsOnceAndWaitsForATakeThatBegins) {
    audio.enableApplyFeedback(true, clock);
    runEngine();
    audio.setDevice("usb");
    audio.setBuffer(128);
    audio.setRecording(true);
    clock.advance(60);
    EXPECT_EQ(audio.feedback()->phase(Field::device), ZVApplyPhase::applying);
    EXPECT_TRUE(startedOn.isEmpty());

    audio.setRecording(false);
    clock.advance(1);
    EXPECT_EQ(startedOn, QStringList{"usb"});
    EXPECT_EQ(audio.feedback()->phase(Field::buffer), ZVApplyPhase::applied);
    EXPECT_FALSE(audio.feedback()->phase(Field::output));
}

TEST_F(AudioFeedback, AFailedStartOrARefusedBufferShowsAndCanBeRetried) {
    audio.enableApplyFeedback(true, clock);
    runEngine();
    cardOpens = false;
    audio.setBuffer(32);
    clock.advance(1);
    EXPECT_EQ(audio.feedback()->phase(Field::buffer), ZVApplyPhase::failed);

    cardOpens = true;
    audio.feedback()->retry();
    EXPECT_FALSE(audio.engineFailed());
    engine->bufferFrames = 64;
    clock.advance(0.2);
    EXPECT_TRUE(audio.feedback()->failed());
    audio.feedback()->retry();
    clock.advance(1.2);
    EXPECT_EQ(audio.feedback()->phase(Field::buffer), ZVApplyPhase::applied);
}

TEST_F(AudioFeedback, AnOutputPairOrInputPickedWhileTheEngineStartsReachesItOnceItRuns) {
    audio.enableApplyFeedback(true, clock);
    audio.setDevice("usb");
    runEngine();
    // The engine is starting again on the first pair and the first input when the performer picks others.
    audio.engineStopped();
    audio.coreStarting = [] { return true; };
    audio.setOutput(3);
    audio.setInput(2, false);
    audio.coreStarting = [] { return false; };
    audio.engineStarted();
    clock.advance(1);

    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->outCh, (std::vector<int>{3, 4}));
    EXPECT_EQ(engine->inCh.front(), 2);
    EXPECT_EQ(audio.feedback()->phase(Field::output), ZVApplyPhase::applied);
    EXPECT_EQ(audio.feedback()->phase(Field::input), ZVApplyPhase::applied);
}

TEST_F(AudioForm, TheDraftSurvivesHotPluggingAndReachesTheEngineOnlyWhenApplied) {
    audio.enableApplyFeedback(true, clock);
    runEngine();
    EXPECT_FALSE(audio.formApply());
    audio.formSetBuffer(64);
    EXPECT_TRUE(audio.formJoins());
    EXPECT_EQ(audio.form->draft().buffer, 256);

    audio.formSetTalk("usb");
    audio.formSetOut("usb");
    audio.formSetInp("usb");
    audio.formSetBuffer(64);
    hardware->plug(microphone);
    const ZVDevicesPick wanted{"usb", "usb", 64};
    EXPECT_EQ(audio.form->draft(), wanted);
    EXPECT_EQ(audio.formTalkDevices(), AudioDevices{microphone});
    audio.setRecording(true);
    audio.formSetBuffer(512);
    EXPECT_FALSE(audio.formApply());
    audio.setRecording(false);

    EXPECT_TRUE(audio.formApply());
    EXPECT_EQ(audio.form(), ZVDevicesForm(wanted));
    EXPECT_FALSE(audio.choice->inputUID);
    EXPECT_TRUE(audio.formApplyingNow());
    clock.advance(2);
    EXPECT_FALSE(audio.formApplyingNow());
    EXPECT_EQ(startedOn, QStringList{"usb"});
}

TEST_F(AudioForm, OnlyTheDeviceThatChangesStartsAgainFromItsFirstChannel) {
    audio.setDevice("speakers");
    audio.setInputDevice("usb");
    audio.setInput(3, false);
    hardware->plug(device("headset", "Headset", 0, 2, ZVAudioTransport::usb));
    audio.formSetOut("headset");
    audio.formApply();
    EXPECT_EQ(audio.choice->input, 3);
    audio.formSetInp("mic");
    audio.formApply();
    EXPECT_EQ(audio.choice->input, 1);
}

} // namespace
} // namespace zv::test
