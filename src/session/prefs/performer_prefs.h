#pragma once

#include "base/keys/shortcut_table.h"
#include "base/language/lang.h"
#include "runtime/event_loop.h"
#include "runtime/properties.h"
#include "runtime/user_defaults.h"
#include "session/model/vocabulary/session_values.h"
#include "session/prefs/recording_folders.h"

#include <functional>
#include <optional>
#include <vector>

namespace zv {

/// The performer's own preferences: read once, observable, and stored inside each assignment. Main thread.
class PerformerPrefs final {
    UserDefaults unsaved_; ///< takes the place of a store that was not given
    UserDefaults& store_;

public:
    /// Of the first-run audio assistant. `preexisting`: audio was set up before there was one.
    enum class SetupState { done, skipped, preexisting };
    enum class Monitor { headphones, speakers };

    /// The blackbox's folders, as the engine takes them.
    struct EngineFolders {
        std::optional<QString> pick;
        QStringList previous;

        bool operator==(const EngineFolders&) const = default;
    };

    static constexpr const char* nameKey = "artist.name";
    static constexpr const char* photoKey = "artist.photo";
    static constexpr const char* cameraKey = "artist.cameraID";
    static constexpr const char* showSelfKey = "artist.showSelf";
    static constexpr const char* mirrorKey = "artist.mirror";
    static constexpr const char* talkKeyKey = "artist.talkKey";
    static constexpr const char* shortcutsKey = "artist.shortcuts";
    static constexpr const char* tabKey = "artist.settings.tab";
    static constexpr const char* bbLimitKey = "artist.bbLimit";
    static constexpr const char* metersPreKey = "artist.metersPre";
    static constexpr const char* languageKey = "artist.language";
    static constexpr const char* bbFolderKey = "artist.bbFolder";
    static constexpr const char* bbPrevFoldersKey = "artist.bbPrevFolders";
    static constexpr const char* setupKey = "artist.setup";
    static constexpr const char* monitorKey = "artist.monitor";

    /// Without a store, everything is kept in memory only.
    explicit PerformerPrefs(UserDefaults* defaults);

    Hooked<std::optional<ZVLang>> language; ///< none follows the system
    Hooked<QString> name;
    Hooked<std::optional<QString>> photoPath;
    Hooked<std::optional<QString>> cameraID;
    Hooked<bool> showSelf;
    Hooked<bool> mirror;
    Hooked<KeyBindings> shortcuts;
    Hooked<QString> tab; ///< of the settings, shown last
    Hooked<std::optional<SetupState>> setupState;
    Hooked<Monitor> monitor;
    Hooked<bool> metersPre;
    Hooked<BlackBoxLimit> bbLimit;
    Published<std::optional<RecordingFolder>, PerformerPrefs> recordingFolder; ///< none is the default folder
    Published<std::vector<RecordingFolder>, PerformerPrefs> previousFolders;   ///< newest first

    /// Each is called after the value has been stored.
    std::function<void(std::optional<ZVLang>)> onLanguage;
    std::function<void(const std::optional<QString>&)> onCamera;
    std::function<void(BlackBoxLimit)> onBBLimit;
    std::function<void()> onRecordingFolder;
    /// For what the synchronised profile carries: the name, the language and the shortcuts.
    std::function<void()> onProfileChange;

    [[nodiscard]] ZVShortcutTable shortcutTable() const;
    void setShortcutTable(const ZVShortcutTable& table) { shortcuts = table.overrides(); }

    /// The folder that is left is remembered for as long as it may hold takes.
    void setRecordingFolder(const std::optional<RecordingFolder>& folder);
    [[nodiscard]] EngineFolders engineFolders() const;

    /// Expires with these preferences, for whoever holds them without owning them.
    [[nodiscard]] Lifetime::Token lifetime() const { return lifetime_.token(); }

private:
    void languageChanged();
    void nameAssigned();
    void cameraAssigned();
    void shortcutsChanged();
    void bbLimitChanged();
    void storeFolders();
    void reportProfileChange() const;

    Lifetime lifetime_;
};

[[nodiscard]] QString rawValue(PerformerPrefs::SetupState state);
[[nodiscard]] QString rawValue(PerformerPrefs::Monitor monitor);

} // namespace zv
