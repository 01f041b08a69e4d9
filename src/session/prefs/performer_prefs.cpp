#include "session/prefs/performer_prefs.h"

#include "base/notes/enum_words.h"
#include "session/prefs/artist_shortcut.h"

namespace zv {
namespace {

constexpr EnumWords<PerformerPrefs::SetupState, 3> kSetupWords{{"done", "skipped", "preexisting"}};
constexpr EnumWords<PerformerPrefs::Monitor, 2> kMonitorWords{{"headphones", "speakers"}};
constexpr const char* kFirstSettingsTab = "gen";

QString storedText(const UserDefaults& store, const char* key) {
    return store.text(key).value_or(QString());
}

/// Null when the key holds no data, or data that is not JSON.
Json storedJson(const UserDefaults& store, const char* key) {
    return parseJson(store.data(key).value_or(QByteArray())).value_or(Json());
}

KeyBindings storedShortcuts(const UserDefaults& store) {
    if (auto overrides = keyBindingsFromJson(storedJson(store, PerformerPrefs::shortcutsKey))) return *overrides;
    const auto legacy = TalkKeyCombo::fromJson(storedJson(store, PerformerPrefs::talkKeyKey));
    return legacy ? ArtistShortcuts::migrate(*legacy) : KeyBindings();
}

std::vector<RecordingFolder> storedPreviousFolders(const UserDefaults& store) {
    const Json list = storedJson(store, PerformerPrefs::bbPrevFoldersKey);
    if (!list.is_array()) return {};
    std::vector<RecordingFolder> folders;
    for (const Json& entry : list) {
        const auto folder = RecordingFolder::fromJson(entry);
        if (!folder) return {};
        folders.push_back(*folder);
    }
    return folders;
}

/// Null, which removes a key, for none.
template <class Enum>
Json wordOf(const std::optional<Enum>& value) {
    return value ? Json(rawValue(*value)) : Json();
}

} // namespace

QString rawValue(PerformerPrefs::SetupState state) {
    return kSetupWords.word(state);
}

QString rawValue(PerformerPrefs::Monitor monitor) {
    return kMonitorWords.word(monitor);
}

PerformerPrefs::PerformerPrefs(UserDefaults* defaults)
    : store_(defaults ? *defaults : unsaved_),
      language(langFromRawValue(storedText(store_, languageKey)), FollowUp::onChange, [this] { languageChanged(); }),
      name(storedText(store_, nameKey), FollowUp::always, [this] { nameAssigned(); }),
      photoPath(store_.text(photoKey), FollowUp::always, [this] { store_.set(photoKey, photoPath()); }),
      cameraID(store_.text(cameraKey), FollowUp::always, [this] { cameraAssigned(); }),
      showSelf(store_.boolean(showSelfKey).value_or(true), FollowUp::always,
               [this] { store_.set(showSelfKey, showSelf()); }),
      mirror(store_.boolean(mirrorKey).value_or(true), FollowUp::always, [this] { store_.set(mirrorKey, mirror()); }),
      shortcuts(storedShortcuts(store_), FollowUp::onChange, [this] { shortcutsChanged(); }),
      tab(store_.text(tabKey).value_or(kFirstSettingsTab), FollowUp::always, [this] { store_.set(tabKey, tab()); }),
      setupState(kSetupWords.parse(storedText(store_, setupKey)), FollowUp::always,
                 [this] { store_.set(setupKey, wordOf(setupState())); }),
      monitor(kMonitorWords.parse(storedText(store_, monitorKey)).value_or(Monitor::headphones), FollowUp::always,
              [this] { store_.set(monitorKey, rawValue(monitor())); }),
      metersPre(store_.boolean(metersPreKey).value_or(false), FollowUp::always,
                [this] { store_.set(metersPreKey, metersPre()); }),
      bbLimit(blackBoxLimitNamed(storedText(store_, bbLimitKey)).value_or(BlackBoxLimit::automatic), FollowUp::onChange,
              [this] { bbLimitChanged(); }),
      recordingFolder(RecordingFolder::fromJson(storedJson(store_, bbFolderKey))),
      previousFolders(storedPreviousFolders(store_)) {}

void PerformerPrefs::languageChanged() {
    store_.set(languageKey, wordOf(language()));
    if (onLanguage) onLanguage(language());
    reportProfileChange();
}

void PerformerPrefs::nameAssigned() {
    store_.set(nameKey, name());
    reportProfileChange();
}

void PerformerPrefs::cameraAssigned() {
    store_.set(cameraKey, cameraID());
    if (onCamera) onCamera(cameraID());
}

void PerformerPrefs::shortcutsChanged() {
    store_.setData(shortcutsKey, dumpJson(keyBindingsToJson(shortcuts())));
    reportProfileChange();
}

void PerformerPrefs::bbLimitChanged() {
    store_.set(bbLimitKey, rawValue(bbLimit()));
    if (onBBLimit) onBBLimit(bbLimit());
}

void PerformerPrefs::reportProfileChange() const {
    if (onProfileChange) onProfileChange();
}

ZVShortcutTable PerformerPrefs::shortcutTable() const {
    return ArtistShortcuts::table(shortcuts());
}

void PerformerPrefs::setRecordingFolder(const std::optional<RecordingFolder>& folder) {
    if (folder == recordingFolder()) return;
    auto earlier = RecordingFolders::previous(previousFolders(), recordingFolder(), folder);
    recordingFolder = folder; // first, since `folder` may be one of the list's own
    previousFolders = std::move(earlier);
    storeFolders();
    if (onRecordingFolder) onRecordingFolder();
}

void PerformerPrefs::storeFolders() {
    // The list first: should the program end between the two, no folder with takes is forgotten.
    Json earlier = Json::array();
    for (const RecordingFolder& folder : previousFolders()) earlier.push_back(folder.toJson());
    store_.setData(bbPrevFoldersKey, dumpJson(earlier));

    if (recordingFolder()) {
        store_.setData(bbFolderKey, dumpJson(recordingFolder()->toJson()));
    } else {
        store_.remove(bbFolderKey);
    }
}

PerformerPrefs::EngineFolders PerformerPrefs::engineFolders() const {
    EngineFolders folders;
    if (recordingFolder()) folders.pick = recordingFolder()->path;
    for (const RecordingFolder& folder : previousFolders()) folders.previous << folder.path;
    return folders;
}

} // namespace zv
