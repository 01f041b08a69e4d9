#pragma once

#include "app/app_contacts.h"
#include "app/artist_call_guest.h"
#include "app/process/links.h"
#include "app/test_tone.h"
#include "app/windows/settings_window.h"
#include "base/status/conn_byte_rate.h"
#include "base/status/link_log.h"
#include "services/placement/bootstrap_store.h"
#include "services/update/app_updater.h"
#include "session/account/account_hub.h"
#include "session/audio/performer_audio.h"
#include "session/backend/engine_backend.h"
#include "session/invite/artist_idle.h"
#include "session/invite/guest_join.h"
#include "session/invite/invite_gate.h"
#include "session/invite/saved_joins.h"
#include "session/link/artist_rooms_live.h"
#include "session/link/link_backend.h"
#include "session/link/settings_camera_preview.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "session/prefs/performer_prefs.h"
#include "ui/kit/chrome/device_banner.h"
#include "ui/kit/link/conn_stats_panel.h"
#include "ui/kit/meters/idle_governor.h"
#include "ui/kit/video/video_window.h"
#include "ui/screens/session/performer_environment.h"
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

    /// "ZOLVANE: " and the text, as one line on standard error, its control characters escaped. Any thread.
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
    /// Leaves a room session before the process ends. A hub session stays, for the resume record to bring it back
    /// on the next start. True when it waits, for at most `kQuitByeSeconds`, for the room to have the goodbye, and
    /// calls `then` after; false when there is nothing to wait for, and `then` is not called.
    bool quitLeave(std::function<void()> then);
    static constexpr double kQuitByeSeconds = 1.0;
    /// How long the end waits for an engine's start under way. One that waits for its card gives up at once, and a
    /// card opens well within this; a start held longer, by a sound server that stopped answering, does not hold
    /// the exit past the few seconds that a session manager gives a program that it ends.
    static constexpr std::chrono::milliseconds kLaunchPatience{3000};
    /// `quitLeave` for a process that ends without returning to its event loop, which no wait can run: hangs up the
    /// call and says goodbye to the room, and then writes out what the sockets hold and waits for the services to
    /// hang up, for at most `kQuitByeSeconds` in all.
    void leaveWithoutTheLoop();

    // ---- What outlives every session

    const std::shared_ptr<ZVAudioDeviceSource> audioDevices;
    PerformerPrefs prefs;
    /// With the simulated card, the choice of devices: the card, kept in memory, so that the stored one stays.
    UserDefaults simulatedAudioChoice;
    PerformerAudio audio;
    TestTone tone;
    const std::shared_ptr<ZVAwdlGuard> awdl;
    const BootstrapStore bootstrap;

    // ---- The account and the profile: app_session_account.cpp

    /// The session, its sign-ins and the profile that follows the account. Never null.
    std::shared_ptr<ZVAccountHub> account;
    /// Hands a sign-in callback to the account; false for every other link.
    bool takeAccountLink(const QString& link);

    // ---- Backends and the model: app_session_backends.cpp

    State<std::shared_ptr<FakeBackend>> fake;     ///< behind the idle screen and the demo
    State<std::shared_ptr<EngineBackend>> engine; ///< of a direct connection
    State<std::shared_ptr<EngineBackend>> sound;  ///< lets the performer hear themselves outside sessions
    State<std::shared_ptr<LinkBackend>> link;     ///< of an invited session
    State<std::shared_ptr<SessionModel>> model;   ///< never null; a new backend gets a new one

    /// Whether no session or demo runs, and none is on its way.
    [[nodiscard]] bool isIdle() const;
    /// Whether a direct or an invited session runs.
    [[nodiscard]] bool hasSession() const { return engine() || link(); }
    /// The engine's settings for monitoring, and for a session that is started here.
    [[nodiscard]] EngineConfig linkBase() const;

    // ---- Invites, links and switching sessions: app_session_invites.cpp

    InviteGate invites;
    const ResumeInvite resume;
    const UpdateJoinStore updateJoin;
    const std::shared_ptr<ZVRoomGuestBackend> guestRoom;
    GuestJoin guest;
    std::optional<ArtistIdle> idleModel;
    std::optional<ArtistRoomsLive> roomsLive;
    /// The running session was opened from the resume record, and has not reached the producer yet.
    bool resumed = false;
    bool hasSavedResume = false;
    /// The main screen shows though `--join` was given: its session ended, or its link was refused.
    bool wentHome = false;

    /// The one way in for a link, from the desktop, a later launch, the link field, the guest join or `--join`.
    LinkVerdict open(const QString& invite);
    /// Once each, after launching.
    void resumeAfterRestart();
    void joinAfterUpdate();
    /// Leaves the running session for the invite that waits, when it may be left.
    void switchToPending();
    void backToMainScreen();
    /// The switch to the invite that waits, while one does.
    [[nodiscard]] std::optional<InviteOffer> inviteOffer();
    /// A link refused during the session, which never interrupts it: said in the session's window until dismissed.
    Observable<std::optional<LinkVerdict>> refusedInSession;
    [[nodiscard]] std::optional<LinkRefusal> linkRefusal();
    /// The model has left; by its button, that ends the session.
    void leftSession();

    // ---- Contacts and calls: app_session_contacts.cpp

    /// Joins the room of every accepted call through `guest`.
    std::shared_ptr<ArtistCallGuest> callGuest;
    /// The contacts, their screen model and the call notifications; absent with "--no-rooms-live", and then the
    /// run has no contacts.
    std::unique_ptr<AppContacts> contacts;

    [[nodiscard]] ZVContactsScreen* contactsScreen() const { return contacts ? &contacts->screen() : nullptr; }
    /// Tells the contacts that the session of a call is over, if one was.
    void callSessionOver(const QString& reason);

    // ---- The separate video window: app_session_video.cpp

    State<std::shared_ptr<ZVVideoWindow>> videoWindow;

    /// None outside invited sessions.
    [[nodiscard]] std::optional<PerformerVideoViews> videoViews();
    void showVideoWindow();

    // ---- Probe mode: app_session_probe.cpp

    State<int> probeTick = 0;

    void startProbe(const QString& logPath, const std::optional<QString>& scriptPath,
                    std::shared_ptr<LinkBackend> backend);
    void probeAction(const QStringList& words, const std::shared_ptr<LinkBackend>& backend);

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
    /// The performer's choice, unless "--bb-dir" names the folder for every engine of this process.
    [[nodiscard]] RecordingFolders::Choice recordingFolderInUse() const;

    // ---- The performer's photo on this computer: app_session_photo.cpp

    /// The settings window's photo button: asks for a picture and keeps a copy of it.
    void pickPhoto();
    /// Keeps a copy of the picture at `picked` as the photo in use; false, with the photo as it was, when it
    /// cannot be copied.
    bool adoptPhoto(const QString& picked);
    void setCameraPreview(bool on);
    /// The last request of the settings window: a live preview.
    bool cameraPreviewWanted = false;

    // ---- Updates: app_session_updates.cpp

    /// Made on first use, and kept for the life of the process.
    [[nodiscard]] AppUpdater& updater();
    /// The updater's test that a session keeps updates waiting.
    [[nodiscard]] bool updateBlocked() const;
    /// Once, on the first start of a new version.
    void showUpdatedNotice();
    /// Asks the application to quit in its normal way; the application sets it.
    std::function<void()> quit;

    /// How the guest join shows the progress of an update that a join waits for.
    [[nodiscard]] static GuestJoin::UpdateState joinProgress(const UpdateNowState& state);

    // ---- Connection statistics: app_session_statistics.cpp

    /// Whether the signed-in user is a developer, to whom alone the panel is open.
    Live<bool> devStats = false;
    ZVConnStatsGate connStats{[this] { return makeConnStatsPanel(); }};

    [[nodiscard]] ZVConnStats connStatsSnapshot();

private:
    // The account.
    void setUpAccount();
    std::function<void()> profileHook_; ///< For the `onProfileChange` of each new model.

    // The process.
    void setUpModelDefaults();
    void setUpLanguage(const QProcessEnvironment& environment);
    void setUpAudio();
    void trustRoomHosts();
    Task<> refreshRoomHosts();

    // The settings.
    void setupSettings();
    /// Lets the account tab keep a photo on this computer while nobody is signed in.
    void attachLocalPhoto();
    /// Shows the stored photo in the settings window, read as every photo is.
    void showStoredPhoto();
    void setupKeys();
    void restartCameraPreview();
    void handOverFolders();
    void handOverLimit(BlackBoxLimit limit);
    [[nodiscard]] std::optional<MeterFrame> inputFrame() const;

    // Backends and the model.
    void chooseFirstBackend(const QProcessEnvironment& environment);
    void startDemoOrIdle(const QProcessEnvironment& environment);
    void startDirectSession(EngineConfig config);
    void startSound();
    /// Gives the idle screen what the monitoring engine says of the room to record, now and as it changes.
    void tellIdleOfRoomToRecord();
    [[nodiscard]] EngineConfig withPreferences(EngineConfig config) const;
    [[nodiscard]] std::shared_ptr<SessionModel> makeModel(std::shared_ptr<SessionBackend> backend);
    /// The only way to change `model`.
    void setModel(std::shared_ptr<SessionModel> next);

    // Contacts.
    void setUpContacts();

    // Invites.
    [[nodiscard]] static std::shared_ptr<ZVRoomGuestBackend> makeGuestRoom(UserDefaults& defaults);
    void setUpGuest();
    /// The name typed in the guest join, for the signed-in account.
    Task<> renameAccount(QString name);
    void setUpIdle();
    void openJoinArgument();
    void setUpRoomsLive();
    /// A room link with its key while a hub invitation's session runs: that invitation's own web form brings the
    /// window to the front, and any other waits in the invite bar.
    LinkVerdict openDuringHubSession(const QString& roomLink);
    void startLink(const QString& url);
    std::shared_ptr<LinkBackend> startRoomLink(std::shared_ptr<ZVSessionSignaling> signaling);
    void endRoomSession();
    void adopt(const std::shared_ptr<LinkBackend>& next);
    /// Leaves the running session, and lets go of it and of its video window.
    void dropSession();
    void closeVideoWindow();

    Observation linkedWatch_;
    Observation lossWait_;           ///< Until the engine has left the device that went.
    std::vector<Timer> probeTimers_; ///< A probe runs until the process ends.

    // Watchers.
    void watchDisk();
    void watchVisibility();
    void showDeviceLoss(const std::optional<QString>& usedInstead);
    /// An engine still runs on a device that has gone, or is starting on another after it.
    [[nodiscard]] bool engineHoldsLostDevice() const;
    void tellDeviceLoss(const std::optional<QString>& usedInstead);
    [[nodiscard]] std::optional<ZVLinkLog::Entry> linkJournalEntry() const;

    ZVLinkLog linkLog_{"artist"};
    ZVIdleToken idleToken_;
    Timer diskTimer_;

    // Updates.
    void bindUpdates();
    /// Saves the ticket, so that the next start joins, and installs at once.
    void updateAndJoin(const UpdateJoinTicket& ticket);

    std::unique_ptr<StandardUpdateDriver> updaterWindows_;
    std::unique_ptr<AppUpdater> updater_;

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
    Observation videoTitle_;

    // Last, so that they go first.
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
