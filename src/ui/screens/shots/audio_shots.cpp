#include "ui/screens/shots/audio_shots.h"

#include "base/audio/fake_audio_devices.h"
#include "runtime/json.h"
#include "runtime/user_defaults.h"
#include "session/audio/performer_audio.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "ui/screens/session/audio_banner_text.h"
#include "ui/screens/settings/audio_settings_view.h"
#include "ui/screens/shots/artist_shots.h"
#include "ui/screens/shots/layout_check.h"

namespace zv::AudioShots {
namespace {

constexpr const char* kLostCard = "Universal Audio Thunderbolt";

ZVAudioDevice named(ZVAudioDevice device, QStringList inputs, QStringList outputs) {
    device.inputNames = std::move(inputs);
    device.outputNames = std::move(outputs);
    return device;
}

const ZVAudioDevice kUad =
    named(ZVAudioDevice::withChannels("com_uaudio_driver_UAD2AudioEngine:0", kLostCard, 8, 8, 48000),
          {"Mic 1", "Mic 2", "Hi-Z 1", "Hi-Z 2", "Line 5", "Line 6", "Line 7", "Line 8"},
          {"Mon L", "Mon R", "Line 3", "Line 4", "Line 5", "Line 6", "HP 1 L", "HP 1 R"});
const ZVAudioDevice kUsb =
    ZVAudioDevice::withChannels("AppleUSBAudioEngine:Focusrite:Scarlett 2i2:1:1", "Scarlett 2i2 USB", 2, 2, 48000);
const ZVAudioDevice kMic =
    ZVAudioDevice::withChannels("BuiltInMicrophoneDevice", "MacBook Air Microphone", 1, 0, 48000);
const ZVAudioDevice kSpk = ZVAudioDevice::withChannels("BuiltInSpeakerDevice", "MacBook Air Speakers", 0, 2, 48000);
const ZVAudioDevice kAgg = ZVAudioDevice::withChannels("~:AMS2_Aggregate:0", "Aggregate Device", 1, 2, 48000, true);
const ZVAudioDevice kArrow = [] {
    ZVAudioDevice arrow = ZVAudioDevice::withChannels("com_uaudio_driver_UAD2AudioEngine:1", "Arrow", 4, 4, 48000);
    arrow.bufferRange = BufferRange{16, 2048};
    return arrow;
}();
const AudioDevices kStandard{kUad, kUsb, kMic, kSpk, kAgg};

/// One device situation of the audio card.
struct Situation {
    const char* name;
    AudioDevices devices;
    std::optional<ZVAudioChoice> choice;
    std::optional<int> sessionRate = 48000;
    bool started = true;
    std::optional<QString> unplug = {};
    bool recording = false;
};

ZVAudioChoice chosen(const ZVAudioDevice& device, int input, int output, std::optional<int> buffer,
                     bool withName = false) {
    ZVAudioChoice choice{.deviceUID = device.uid, .input = input, .outputPair = output, .bufferFrames = buffer};
    if (withName) choice.deviceName = device.name;
    return choice;
}

ZVAudioChoice withInput(ZVAudioChoice choice, const ZVAudioDevice& input, bool withName) {
    choice.inputUID = input.uid;
    if (withName) choice.inputName = input.name;
    return choice;
}

std::vector<Situation> situations() {
    AudioDevices withArrow = kStandard;
    withArrow.push_back(kArrow);
    return {
        {"card-mono-in3-out7-8-buf128", kStandard, chosen(kUad, 3, 7, 128)},
        {"card-pair1-2-buf-device", kStandard, chosen(kUad, 1, 1, {})},
        {"aggregate-audio-midi-setup", kStandard, chosen(kAgg, 1, 1, {}), 44100},
        {"take-recording-locked", kStandard, chosen(kUad, 1, 1, 256), 48000, true, {}, true},
        {"card-unplugged-mid-session", kStandard, chosen(kUad, 1, 1, {}, true), 48000, true, kUad.uid},
        {"card-missing-at-start-system-default", {kUsb, kMic, kSpk}, chosen(kUad, 1, 1, {}, true), std::nullopt},
        {"input-eq-output-same-card", kStandard, chosen(kUsb, 1, 1, 128)},
        {"input-ne-output-mic-plus-card", kStandard, withInput(chosen(kUsb, 1, 1, 128), kMic, false)},
        {"built-in-mic-and-speakers", {kMic, kSpk}, std::nullopt, std::nullopt},
        {"input-unplugged-mid-session", kStandard, withInput(chosen(kUsb, 1, 1, {}), kMic, true), 48000, true,
         kMic.uid},
        {"no-audio-devices", {}, std::nullopt, std::nullopt, false},
        {"uad-arrow-buf16", withArrow, chosen(kArrow, 1, 1, 16)},
    };
}

QWidget* card(const Situation& situation, const L10n& t) {
    struct Card {
        UserDefaults suite; // in memory: a shot never writes the user's files
        std::shared_ptr<ZVFakeAudioDevices> devices;
        std::unique_ptr<PerformerAudio> audio;
    };
    auto f = std::make_shared<Card>();
    if (situation.choice) f->suite.setData(PerformerAudio::defaultsKey, dumpJson(situation.choice->toJson()));
    f->devices = std::make_shared<ZVFakeAudioDevices>(situation.devices, kMic.uid, kUsb.uid);
    f->audio = std::make_unique<PerformerAudio>(f->devices, f->suite);
    if (situation.started) f->audio->engineStarted();
    if (situation.unplug) f->devices->unplug(*situation.unplug);
    f->audio->setRecording(situation.recording);
    auto* view = new AudioSettingsView(*f->audio, t, [rate = situation.sessionRate] { return rate; });
    return keptWith(view, f);
}

/// The first layout state with the producer present and no take running; a fresh linked session without one.
std::shared_ptr<LayoutCheck::Scenario> bannerSession(const QString& producer, const QString& performer) {
    for (LayoutCheck::Scenario& scenario : LayoutCheck::scenarios(producer, performer)) {
        if (scenario.model->producerPresent() && !scenario.model->isRecording()) {
            return std::make_shared<LayoutCheck::Scenario>(std::move(scenario));
        }
    }
    auto fresh = std::make_shared<LayoutCheck::Scenario>();
    fresh->backend = std::make_shared<FakeBackend>(producer, performer, true);
    fresh->model = SessionModel::make(fresh->backend, ParamTable::standard());
    return fresh;
}

} // namespace

std::vector<Shots::Shot> scenarios(const L10n& t, const QString& producer, const QString& performer) {
    std::vector<Shots::Shot> all;
    for (const Situation& situation : situations()) {
        all.push_back({situation.name, [situation, t] { return card(situation, t); }, AudioSettingsView::size});
    }
    for (const QSize size : Shots::sizes()) {
        all.push_back({"main-screen-banner-" + QString::number(size.width()),
                       [t, producer, performer] {
                           const auto session = bannerSession(producer, performer);
                           PerformerEnvironment environment;
                           environment.audioBanner = AudioBannerText::text(
                               PerformerAudio::Banner{PerformerAudio::Banner::Kind::lost, kLostCard}, t);
                           return keptWith(Shots::screen(session->model, t, std::move(environment)), session);
                       },
                       size});
    }
    return all;
}

} // namespace zv::AudioShots
