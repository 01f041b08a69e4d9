#pragma once

#include "base/status/disk_report.h"
#include "runtime/event_loop.h"
#include "runtime/observation.h"
#include "runtime/properties.h"
#include "session/model/vocabulary/meter_frame.h"
#include "session/prefs/artist_shortcut.h"
#include "session/prefs/performer_prefs.h"
#include "session/prefs/recording_folders.h"
#include "ui/kit/design/live.h"
#include "ui/kit/meters/meter_reading.h"
#include "ui/kit/meters/peak_catcher.h"
#include "ui/kit/settings/updates_state.h"

#include <QImage>
#include <QPointer>

#include <array>
#include <memory>

class QKeyEvent;
class QWidget;

namespace zv {

class ZVAccountHub;

enum class ArtistSettingsTab { gen, sound, cam, mix, shortcuts, storage, account, about };

inline constexpr std::array kAllSettingsTabs{
    ArtistSettingsTab::gen,       ArtistSettingsTab::sound,   ArtistSettingsTab::cam,     ArtistSettingsTab::mix,
    ArtistSettingsTab::shortcuts, ArtistSettingsTab::storage, ArtistSettingsTab::account, ArtistSettingsTab::about};

[[nodiscard]] QString rawValue(ArtistSettingsTab tab);
/// Exact and case-sensitive.
[[nodiscard]] std::optional<ArtistSettingsTab> settingsTabNamed(const QString& raw);

struct CameraInfo {
    QString id;
    QString name;

    bool operator==(const CameraInfo&) const = default;
};

enum class ArtistUpdateCheck { idle, checking, unavailable };

/// A key that was refused because something else holds it.
struct ArtistShortcutConflict {
    ArtistShortcut action;
    ZVKeyCombo combo;
    ZVShortcutOwner owner;

    bool operator==(const ArtistShortcutConflict&) const = default;
};

/// What the settings window shows beyond the session, the audio and the preferences, and the actions that only the
/// application can carry out. The application makes one for the life of the process and fills its actions once;
/// windows come and go around it. Observable; main thread only.
class ArtistSettingsState {
public:
    /// Without preferences, or once they are gone, it works in full, and only never remembers the tab.
    explicit ArtistSettingsState(PerformerPrefs* prefs = nullptr);
    ~ArtistSettingsState();
    ArtistSettingsState(const ArtistSettingsState&) = delete;
    ArtistSettingsState& operator=(const ArtistSettingsState&) = delete;

    /// Writing a new tab also remembers it in the preferences.
    Hooked<ArtistSettingsTab> tab;
    Observable<std::optional<ArtistShortcut>> recording; ///< whose key is being recorded
    Observable<std::optional<ArtistShortcutConflict>> conflict;
    Observable<QString> shortcutSearch;
    Observable<bool> searching; ///< the audio devices are being read again
    Observable<bool> testing;   ///< the test tone plays
    Observable<ArtistUpdateCheck> updateCheck{ArtistUpdateCheck::idle};
    Observable<QString> version;
    ZVUpdatesState updates;
    Observable<std::vector<CameraInfo>> cameras;
    Observable<QImage> photoImage;

    std::function<std::optional<ZVDiskSpace>(const QString& path)> disk = ZVDiskSpace::read;
    std::function<RecordingFolderStatus(const RecordingFolders::Choice&)> folderStatus;
    /// Where the recordings go, given the performer's choice; a folder named on the command line wins over it.
    std::function<RecordingFolders::Choice(const RecordingFolders::Choice& chosen)> folderInUse =
        [](const RecordingFolders::Choice& chosen) { return chosen; };
    Action chooseFolder = [] {};
    Action showFolder = [] {};
    Observable<std::optional<RecordingFolderError>> folderError;
    Observable<bool> folderNotShown; ///< nothing on the desktop could show the folder
    Action purge = [] {};
    /// Notifies on every assignment, also of the hub that it holds already: that shows the account tab anew.
    class AccountHub {
    public:
        [[nodiscard]] const std::shared_ptr<ZVAccountHub>& operator()() const { return hub_(); }
        AccountHub& operator=(std::shared_ptr<ZVAccountHub> hub) {
            hub_.edit() = std::move(hub);
            return *this;
        }

    private:
        Observable<std::shared_ptr<ZVAccountHub>> hub_;
    } account;

    std::function<std::optional<double>()> micLevel = [] { return std::optional<double>(); };
    Observable<std::optional<double>> staticLevel;
    std::function<std::optional<ZVStereoReading>()> micStereo = [] { return std::optional<ZVStereoReading>(); };
    ZVPeakCatcher micCatch{0.15};
    ZVPeakCatcher talkCatch{0.15};
    Observable<std::optional<ZVStereoReading>> staticStereo;
    Observable<std::optional<ZVStereoReading>> staticTalk;

    std::function<QWidget*()> preview; ///< the live camera picture, while it runs
    Observable<bool> previewLive;
    std::function<void(bool on)> setPreview = [](bool) {};

    Action retry = [] {};
    Action testSound = [] {};
    Action pickPhoto = [] {};
    Action checkUpdates = [] {};

    // ---- The recordings folder

    /// `traits` reads the volume of a path.
    void pickFolder(const QString& chosen, PerformerPrefs& into, const RecordingFolders::TraitsReader& traits);
    void pickFolder(const QString& chosen, PerformerPrefs& into);
    void useDefaultFolder(PerformerPrefs& into);

    // ---- Levels

    /// The loudest of the last 0.15 s.
    [[nodiscard]] std::optional<ZVStereoReading> micStereoPeak();
    [[nodiscard]] static std::optional<ZVStereoReading> liveMicStereo(const std::optional<MeterFrame>& frame);
    [[nodiscard]] static std::optional<double> liveMicLevel(const std::optional<MeterFrame>& frame);

    /// The camera with that id, else the first one.
    [[nodiscard]] std::optional<CameraInfo> effectiveCamera(const std::optional<QString>& id) const;

    // ---- Recording a shortcut

    /// A second call for the action that is being recorded cancels; a locked action is never recorded.
    void beginKeyRecording(ArtistShortcut action);
    void endKeyRecording();
    /// A key press in the settings window while an action is recorded. True when it was taken.
    bool recordKey(const QKeyEvent& event);
    /// Gives the conflicting key to the recorded action.
    void replaceKey();
    void resetKey(ArtistShortcut action);
    void resetAllKeys();

    /// Whether a key press there counts as one in the settings window.
    std::function<bool(const QWidget* window)> isSettingsWindow;

private:
    class KeyMonitor;

    void rememberTab();
    /// False without preferences.
    bool storeTable(const ZVShortcutTable& table);
    /// None once they are gone: the state does not own them.
    [[nodiscard]] PerformerPrefs* prefs() const { return prefsAlive_.expired() ? nullptr : prefs_; }

    PerformerPrefs* prefs_;
    Lifetime::Token prefsAlive_;
    std::unique_ptr<KeyMonitor> keyMonitor_;
    Lifetime lifetime_;
};

} // namespace zv
