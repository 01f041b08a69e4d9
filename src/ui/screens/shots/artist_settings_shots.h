#pragma once

/// The performer's settings window in fixed states, over devices in memory, the demo backend and preferences of
/// its own, so that nothing a shot does is stored.

#include "base/audio/audio_resolved.h"
#include "base/audio/fake_audio_devices.h"
#include "base/language/lang.h"
#include "runtime/user_defaults.h"
#include "session/account/account_hub.h"
#include "session/audio/performer_audio.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "session/prefs/performer_prefs.h"
#include "ui/screens/settings/artist_settings_state.h"
#include "ui/screens/shots/shot_clock.h"

#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace zv::ArtistSettingsShots {

/// The stages of the feedback after a change of the audio setup.
enum class T06 { applying, applied, failed, refused, take };
[[nodiscard]] QString rawValue(T06 stage);
[[nodiscard]] std::optional<T06> t06Named(const QString& raw);

struct Shot {
    QString name;
    ArtistSettingsTab tab = ArtistSettingsTab::gen;
    bool numbers = true;
    bool take = false;
    bool lost = false; ///< the chosen card is unplugged after the engine started
    std::optional<T06> t06 = {};
    /// None: no account; false: signed out; true: signed in.
    std::optional<bool> account = {};
    /// The profile's sync line; synced means synced now.
    std::optional<ZVAccountHub::SyncLine::Kind> sync = {};
    std::optional<std::vector<FakeBackend::BoxTake>> box = {};
    BlackBoxLimit limit = BlackBoxLimit::automatic;
    std::optional<QString> r462 = {}; ///< the audio variant

    /// {"tab":…,"numbers":…,"take":…,"lost":…} without spaces.
    [[nodiscard]] QString refProps() const;
};

/// Everything one shot's window stands on, in the order it is built and the reverse of its teardown.
struct Fixture {
    ShotClock clock;
    UserDefaults suite; // in memory: a shot never writes the user's files
    std::shared_ptr<ZVFakeAudioDevices> devices;
    std::unique_ptr<PerformerAudio> audio;
    std::shared_ptr<FakeBackend> backend;
    std::shared_ptr<SessionModel> model;
    std::unique_ptr<PerformerPrefs> prefs;
    std::shared_ptr<ZVAccountHub> hub;
    std::unique_ptr<ArtistSettingsState> state;
    // The engine that the feedback script plays.
    bool engineRunning = true;
    bool refuse = false;
    bool moved = false;
    ZVAudioResolved engine;
};

/// The fixtures of one shot, in their final state.
[[nodiscard]] std::shared_ptr<Fixture> make(const Shot& shot, ZVLang lang);

[[nodiscard]] const std::vector<Shot>& shots();
[[nodiscard]] const std::vector<Shot>& t05();
[[nodiscard]] const std::vector<Shot>& t06();

/// The window in the shot's state; it keeps its fixtures alive.
[[nodiscard]] QWidget* view(const Shot& shot, ZVLang lang);

/// Under r143/LANG, as "our-settings-NAME.png", 660 × 700 points at scale 2.
int render(const QString& folder);
/// The reference set of one language: seven tabs at their natural height and the sign-in form over the window,
/// each at scale 1 and then 2, into `folder`.
int renderR435(const QString& folder, ZVLang lang);
/// Three audio setups in both languages, each at its natural height at scale 1 and 2, into `folder`.
int renderR462(const QString& folder);

} // namespace zv::ArtistSettingsShots
