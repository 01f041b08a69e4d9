#pragma once

#include "base/audio/fake_audio_devices.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "support/qt/manual_clock.h"
#include "ui/screens/settings/artist_settings_view.h"

#include <memory>

namespace zv::test {

/// A settings window over the demo session, two devices in memory and preferences of its own.
struct SettingsFixture {
    static ZVAudioDevice interfaceDevice() {
        ZVAudioDevice device = ZVAudioDevice::withChannels("duo", "Studio Duo", 2, 4, 48000);
        device.maker = "Vantrell";
        device.transport = ZVAudioTransport::usb;
        device.bufferRange = BufferRange{64, 2048};
        return device;
    }

    static ZVAudioDevice microphone() { return ZVAudioDevice::withChannels("mic", "Desk Mic", 1, 0, 48000); }

    explicit SettingsFixture(ZVLang lang = ZVLang::en)
        : devices(std::make_shared<ZVFakeAudioDevices>(AudioDevices{interfaceDevice(), microphone()}, "duo", "duo")),
          prefs(&defaults),
          audio(devices, defaults),
          backend(std::make_shared<FakeBackend>("Tarvin Oke", "Velsa", true, clock)),
          model(SessionModel::make(backend, ParamTable::standard(), clock)),
          state(&prefs),
          strings(lang) {
        state.folderStatus = [](const RecordingFolders::Choice& folder) {
            RecordingFolderStatus status{.path = folder ? folder->path : "/home/velsa/.local/share/Vantrell Blackbox",
                                         .custom = folder.has_value(),
                                         .available = true,
                                         .volume = "Home"};
            return status;
        };
        state.disk = [](const QString&) { return std::optional(ZVDiskSpace{120'000'000'000, 256'000'000'000}); };
    }

    [[nodiscard]] ArtistSettingsView::Inputs inputs() {
        return {.model = [this]() -> SessionModel& { return *model; },
                .audio = audio,
                .prefs = prefs,
                .state = state,
                .strings = [this] { return strings.named(model->producerName()); },
                .privacyHost = "zolvane.invalid"};
    }

    ManualClock clock;
    UserDefaults defaults;
    std::shared_ptr<ZVFakeAudioDevices> devices;
    PerformerPrefs prefs;
    PerformerAudio audio;
    std::shared_ptr<FakeBackend> backend;
    std::shared_ptr<SessionModel> model;
    ArtistSettingsState state;
    L10n strings;
};

} // namespace zv::test
