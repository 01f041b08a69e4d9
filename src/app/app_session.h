#pragma once

#include "app/test_tone.h"
#include "app/windows/settings_window.h"
#include "base/status/conn_byte_rate.h"
#include "base/status/link_log.h"
#include "services/placement/bootstrap_store.h"
#include "session/audio/performer_audio.h"
#include "session/backend/engine_backend.h"
#include "session/link/settings_camera_preview.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "session/prefs/performer_prefs.h"
#include "ui/kit/chrome/device_banner.h"
#include "ui/kit/link/conn_stats_panel.h"
#include "ui/kit/meters/idle_governor.h"
#include "ui/screens/settings/artist_settings_state.h"
#include "ui/screens/texts/l10n.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QWidget>

namespace zv {

/// The root object of the interactive application (docs/application.md). It builds every long-lived part, owns it,
/// and rewires it when the kind of session changes. Each section below has a source file of its own.
///
/// Main thread only. A callback that is stored in something it does not own goes through `lifetime_.guard`.
class AppSession {
    template <class T>
    using State = Published<T, AppSession>;

public:
    /// `defaults` have to outlive it.
    AppSession(QStringList arguments, const QProcessEnvironment& environment, UserDefaults& defaults);
    ~AppSession();

    /// "ZOLVANE: " and the text, as one line on standard error. Any thread.
    static void log(const QString& text);

    // ---- The process: app_session.cpp

    const QStringList args;
    UserDefaults& defaults;
    const L10n strings;
    QPointer<QWidget> mainWindow;

    /// The argument after `option`.
    [[nodiscard]] std::optional<QString> value(const QString& option) const;
    [[nodiscard]] bool simulatesCard() const { return args.contains("--sim-card"); }
    void bringToFront();
    /// The event loop has ended; everything still exists.
    void willTerminate();

    // ---- What outlives every session

    const std::shared_ptr<ZVAudioDeviceSource> audioDevices;
    PerformerPrefs prefs;
    PerformerAudio audio;
    TestTone tone;
    const std::shared_ptr<ZVAwdlGuard> awdl;
    const BootstrapStore bootstrap;

    // ---- Backends and the model: app_session_backends.cpp

    State<std::shared_ptr<FakeBackend>> fake;     ///< behind the idle screen and the demo
    State<std::shared_ptr<EngineBackend>> engine; ///< of a direct connection
    State<std::shared_ptr<EngineBackend>> sound;  ///< lets the performer hear themselves outside sessions
    State<std::shared_ptr<SessionModel>> model;   ///< never null; a new backend gets a new one

    /// Whether no session or demo runs, and none is on its way.
    [[nodiscard]] bool isIdle() const;
    /// The engine's settings for monitoring, and for a session that is started here.
    [[nodiscard]] EngineConfig linkBase() const;

    // ---- Watchers: app_session_watchers.cpp

    ZVDeviceBanner lostBanner;

    void watchDeviceLoss();
    void startLinkJournal();

    // ---- The settings and the setup assistant: app_session_settings.cpp

    ArtistSettingsState settingsState;
    SettingsCameraPreview cameraPreview;
    SettingsWindow settingsWindow{*this};
    SetupWindow setupWindow{*this};

    /// "1.2 (345)", or the short version alone when the build says the same.
    [[nodiscard]] static QString versionText();
    /// A fresh model for the assistant, whose test tone plays through `tone`.
    [[nodiscard]] std::unique_ptr<ArtistSetup> makeSetup();
    /// Asks, then clears the takes that the producer has confirmed.
    void confirmPurge();
    void chooseRecordingFolder();
    void showRecordingFolder();
    void setCameraPreview(bool on);

    // ---- Connection statistics: app_session_statistics.cpp

    /// Whether the signed-in user is a developer, to whom alone the panel is open.
    Live<bool> devStats = false;
    ZVConnStatsGate connStats{[this] { return makeConnStatsPanel(); }};

    [[nodiscard]] ZVConnStats connStatsSnapshot();

private:
    // The process.
    void setUpModelDefaults();
    void setUpLanguage(const QProcessEnvironment& environment);
    void setUpAudio();
    void trustRoomHosts();
    Task<> refreshRoomHosts();

    // The settings.
    void setupSettings();
    void setupKeys();
    void handOverFolders();
    void handOverLimit(BlackBoxLimit limit);
    [[nodiscard]] std::optional<MeterFrame> inputFrame() const;

    // Backends and the model.
    void chooseFirstBackend(const QProcessEnvironment& environment);
    void startDemoOrIdle(const QProcessEnvironment& environment);
    void startDirectSession(EngineConfig config);
    void startSound();
    [[nodiscard]] EngineConfig withPreferences(EngineConfig config) const;
    [[nodiscard]] std::shared_ptr<SessionModel> makeModel(std::shared_ptr<SessionBackend> backend);
    /// The only way to change `model`.
    void setModel(std::shared_ptr<SessionModel> next);

    // Watchers.
    void watchDisk();
    void watchVisibility();
    void showDeviceLoss(const std::optional<QString>& usedInstead);
    [[nodiscard]] std::optional<ZVLinkLog::Entry> linkJournalEntry() const;

    ZVLinkLog linkLog_{"artist"};
    ZVIdleToken idleToken_;
    Timer diskTimer_;

    // Connection statistics.
    struct InstalledVersions {
        std::optional<QString> driver;
        std::optional<QString> au;
    };

    void watchDeveloper();
    [[nodiscard]] std::unique_ptr<ZVConnStatsPanel> makeConnStatsPanel();

    static constexpr double kRateWindowSeconds = 2;
    ZVConnByteRate connRate_{kRateWindowSeconds};
    std::optional<InstalledVersions> installedVersions_;
    Observation developerWatch_;

    // Last, so that they go first.
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
