#include "base/audio/audio_setup.h"

#include "base/audio/device_chain.h"
#include "base/audio/device_loss.h"
#include "base/audio/device_name.h"
#include "base/audio/devices_form.h"
#include "base/audio/fake_audio_devices.h"
#include "support/qt/spin.h"

#include <climits>

#include <gtest/gtest.h>

namespace zv {
namespace {

const AudioDevices kDevices{ZVAudioDevice::withChannels("speakers", "Speakers", 0, 2, 48000),
                            ZVAudioDevice::withChannels("card", "Card", 4, 4, 48000),
                            ZVAudioDevice::withChannels("mic", "Microphone", 1, 0, 48000),
                            ZVAudioDevice::withChannels("headset", "Headset", 1, 1, 16000)};

/// The engine's arguments, then whatever there is to tell the user.
QString summary(const ZVAudioResolved& resolved) {
    QStringList words = resolved.engineArgs({"dev", "in", "out", "buf", "indev", "talk", "ch"});
    for (const auto& [name, state] :
         {std::pair{"!out:", resolved.state}, {"!in:", resolved.inState}, {"!talk:", resolved.talkState}}) {
        if (!state.isOk()) words << name + state.missing;
    }
    if (resolved.channelsAdjusted) words << "adjusted";
    return words.join(' ');
}

ZVAudioDevice withRange(const QString& uid, BufferRange range, std::uint32_t clockDomain = 0) {
    return {.uid = uid, .bufferRange = range, .clockDomain = clockDomain};
}

TEST(AudioSetup, ResolvesEveryChoiceToSomethingThatRuns) {
    const std::pair<ZVAudioChoice, const char*> cases[] = {
        {{}, "dev speakers indev mic in 1 out 1,2"},
        {{.deviceUID = "card", .input = 3, .inputStereo = true, .outputPair = 3, .bufferFrames = 64},
         "dev card in 3,4 out 3,4 buf 64"},
        {{.deviceUID = "card", .input = 4, .inputStereo = true}, "dev card in 1,2 out 1,2 adjusted"},
        {{.deviceUID = "card", .input = INT_MAX, .inputStereo = true, .outputPair = INT_MAX},
         "dev card in 1,2 out 1,2 adjusted"},
        {{.deviceUID = "headset"}, "dev headset in 1 out 1,0"},
        {{.deviceUID = "headset", .outputPair = 3}, "dev headset in 1 out 1,0 adjusted"},
        {{.deviceUID = "gone",
          .deviceName = "Old card",
          .input = 3,
          .outputPair = 3,
          .outChain = {"gone", "mic", "card"}},
         "dev card in 1 out 1,2 !out:Old card"},
        {{.deviceUID = "gone", .deviceName = "Old card", .inChain = {"gone", "headset"}},
         "dev speakers indev headset in 1 out 1,2 !out:Old card !in:Old card"},
        {{.deviceUID = "gone", .deviceName = "alsa_card.usb", .input = 2, .inputUID = "card"},
         "dev speakers indev card in 2 out 1,2 !out:audio device"},
        {{.deviceUID = "card", .input = 2, .inputUID = "gone", .inputName = "Old mic"},
         "dev card indev mic in 1 out 1,2 !in:Old mic"},
        {{.deviceUID = "card", .talkUID = "mic", .talkCh = 4}, "dev card in 1 out 1,2 talk mic ch 1"},
        {{.deviceUID = "card", .talkUID = "gone", .talkName = "Lapel", .talkCh = 4},
         "dev card in 1 out 1,2 talk gone ch 4 !talk:Lapel"},
    };
    for (const auto& [choice, expected] : cases)
        EXPECT_EQ(summary(ZVAudioSetup::resolveSplit(choice, kDevices, "speakers", "mic")), expected);

    EXPECT_EQ(ZVAudioSetup::resolveSplit({}, kDevices, "gone", "headset").device->uid, "headset");
    const ZVAudioResolved silent = ZVAudioSetup::resolveSplit({.talkUID = "mic"}, {kDevices[2]}, {}, {});
    EXPECT_EQ(silent.state, ZVAudioResolved::State::none());
    EXPECT_FALSE(silent.talkDevice || silent.inputDevice());
}

TEST(AudioSetup, ResolvesOneDeviceForItsNeed) {
    const ZVAudioChoice choice{.deviceUID = "mic", .deviceName = "Microphone"};
    EXPECT_EQ(summary(ZVAudioSetup::resolve(choice, kDevices, ZVAudioNeed::input, {})), "dev mic in 1 out 0,0");
    EXPECT_EQ(summary(ZVAudioSetup::resolve(choice, kDevices, ZVAudioNeed::inputOutput, {{}, "speakers"})),
              "dev card in 1 out 1,2 !out:Microphone");
}

TEST(AudioSetup, ListsAndLabelsChannels) {
    const auto device = ZVAudioDevice::withChannels("a", "A", 3, 5, 48000);
    EXPECT_EQ(ZVAudioSetup::inputOptions(device),
              (std::vector<ZVAudioSetup::InputOption>{{1, false}, {2, false}, {3, false}, {1, true}}));
    EXPECT_EQ(ZVAudioSetup::outputPairs(device), (std::vector{1, 3}));
    const QStringList names{" Main L ", "2", "3"};
    EXPECT_EQ(ZVAudioSetup::channelLabel(1, names), "1 · Main L");
    EXPECT_EQ(ZVAudioSetup::pairLabel(1, names), "1–2 · Main L / 2");
    EXPECT_EQ(ZVAudioSetup::pairLabel(3, names), "3–4");
}

TEST(AudioChoice, StoresOnlyWhatDiffersAndReadsLeniently) {
    EXPECT_EQ(dumpJson(ZVAudioChoice().toJson()), R"({"input":1,"inputStereo":false,"inputV":2,"outputPair":1})");
    const ZVAudioChoice full{"a", "A", 3, true, 5, 128, "b", "B", "c", "C", 2, -3.5, 6, {"a", "x"}, {"b"}, true, false};
    EXPECT_EQ(ZVAudioChoice::fromJson(full.toJson()), full);

    const auto read = [](const char* text) { return ZVAudioChoice::fromJson(*parseJson(text)); };
    EXPECT_EQ(
        read(
            R"({"inputStereo": true, "talkCh": -3, "talkGainDB": 35, "inGainDB": -100, "input": 9223372036854775807, "new": 1})"),
        (ZVAudioChoice{.input = INT_MAX, .talkGainDB = 20, .inGainDB = -20}));
    for (const char* bad : {"[]", R"({"input": "1"})", R"({"outChain": [1]})"}) EXPECT_FALSE(read(bad)) << bad;
    EXPECT_EQ(ZVAudioChoice::afterTalkGain(-30, 50), -10);
}

TEST(AudioChoice, MigratesTheOlderSettingByUidOrName) {
    EXPECT_EQ(ZVAudioSetup::migrate("Card", kDevices), (ZVAudioChoice{"card", "Card"}));
    EXPECT_EQ(ZVAudioSetup::migrate("Device_2", kDevices), (ZVAudioChoice{"Device_2"}));
}

TEST(DeviceName, RejectsIdentifiers) {
    for (const char* name : {"COM.maker.audio", "BuiltInSpeakerDevice", "hw:0", "alsa_output.usb-Card-00", "/dev/snd",
                             "DEADBEEF", "Buds 00-1A-7D-DA-71-13", "Card 0x1f", "Card 12345678-abcd-"}) {
        EXPECT_FALSE(ZVDeviceName::usable(name)) << name;
    }
    for (const char* name : {"USB Audio CODEC", "Telecom 4", "Studio: Main", "Card DEADBEEF", "Наушники"}) {
        EXPECT_EQ(ZVDeviceName::usable(QString(" %1\n").arg(name)), name);
    }
}

TEST(DeviceChain, KeepsTheEightMostRecent) {
    QStringList chain;
    for (const QChar uid : QString("abcdefghic")) ZVDeviceChain::push(QString(uid), chain);
    EXPECT_EQ(chain.join(""), "cihgfedb");
}

TEST(DeviceLoss, ADismissedNoticeReturnsOnlyForAnotherDevice) {
    const ZVDeviceLoss::Missing card{"card", "speakers"};
    ZVDeviceLoss loss;
    loss.update(card, {});
    EXPECT_EQ(loss.usingUID(), "speakers");
    loss.dismiss();
    loss.update(card, {});
    EXPECT_FALSE(loss.usingUID());
    loss.update(card, ZVDeviceLoss::Missing{"mic", "headset"});
    EXPECT_EQ(loss.usingUID(), "speakers");
    loss.update({}, {});
    EXPECT_EQ(loss, ZVDeviceLoss());
}

TEST(FakeAudioDevices, PluggingAgainMovesADeviceToTheEnd) {
    ZVFakeAudioDevices source({kDevices[0], kDevices[1]});
    int changes = 0;
    source.onChange = [&] { ++changes; };
    source.plug(kDevices[0]);
    source.unplug("unknown");
    EXPECT_EQ(source.devices(), (AudioDevices{kDevices[1], kDevices[0]}));
    EXPECT_EQ(changes, 2);
}

TEST(DevicesForm, OffersTheBufferSizesThatAllDevicesAllow) {
    const auto out = withRange("out", {32, 2048}, 7);
    const auto sizes = [&](const ZVDevicesForm::Device& inp, const ZVDevicesForm::Device& talk = {}) {
        return ZVDevicesForm::bufferSizes(out, inp, talk, true);
    };
    EXPECT_EQ(sizes(withRange("in", {64, 4096}, 7), withRange("talk", {1, 300})), (std::vector{64, 128, 256}));
    EXPECT_EQ(sizes(withRange("in", {64, 512})), (std::vector{256, 512}));
    EXPECT_EQ(sizes(withRange("in", {64, 128})), (std::vector{256}));
    EXPECT_EQ(sizes(withRange("in", {100, 120}, 7)), (std::vector{32, 64, 128, 256, 512, 1024}));

    for (const auto& [frames, fitted] : {std::pair{181, 128}, {256, 512}, {0, 64}})
        EXPECT_EQ(ZVDevicesForm::fit(frames, {64, 128, 512}), fitted);
    const auto latency = ZVDevicesForm::latency(ZVAudioDevice{.outLatency = 32}, ZVAudioDevice{.inLatency = 80}, 256);
    EXPECT_DOUBLE_EQ(latency->outputMs, 6);
    EXPECT_DOUBLE_EQ(latency->roundtripMs, 13);
}

TEST(DevicesForm, KeepsTheUsersDraftWhileTheSystemChanges) {
    ZVDevicesForm form({"a", "a", 64, "talk"});
    form.follow({"b", "b", 64, "talk"});
    EXPECT_TRUE(form.clean());

    form.set({.inp = "c", .talk = std::optional<QString>()},
             [](const ZVDevicesPick& pick) { return std::vector{pick.inp == "c" ? 256 : 64}; });
    form.follow({"d", "d", 64});
    EXPECT_FALSE(form.clean());
    EXPECT_EQ(form.commit(), (ZVDevicesPick{"b", "c", 256}));
    EXPECT_TRUE(form.clean());
}

} // namespace
} // namespace zv
