#include "ui/screens/settings/artist_settings_state.h"

#include "base/keys/key_codes.h"
#include "base/keys/key_events.h"
#include "runtime/raw_values.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWidget>

namespace zv {
namespace {

constexpr std::array kTabNames{"gen", "sound", "cam", "mix", "shortcuts", "storage", "account", "about"};

ArtistSettingsTab initialTab(const PerformerPrefs* prefs) {
    if (!prefs) return ArtistSettingsTab::gen;
    return settingsTabNamed(prefs->tab()).value_or(ArtistSettingsTab::gen);
}

ZVMeterReading readingOf(const MeterLevel& level) {
    return ZVMeterReading(level.peakDB, level.rmsDB, level.holdDB, level.over);
}

} // namespace

QString rawValue(ArtistSettingsTab tab) {
    return kTabNames[std::size_t(tab)];
}

std::optional<ArtistSettingsTab> settingsTabNamed(const QString& raw) {
    return caseNamed(raw, kAllSettingsTabs);
}

/// Takes the key presses of the settings window while a shortcut is recorded, before any menu shortcut sees them.
class ArtistSettingsState::KeyMonitor : public QObject {
public:
    explicit KeyMonitor(ArtistSettingsState& state) : state_(state) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool override = event->type() == QEvent::ShortcutOverride;
        if (!override && event->type() != QEvent::KeyPress) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        if (!inSettings(widget)) {
            // A key in another window ends the recording, and reaches that window.
            if (!override) post(state_.lifetime_.guard([&state = state_] { state.endKeyRecording(); }));
            return false;
        }
        auto& keyEvent = static_cast<QKeyEvent&>(*event);
        if (override) {
            // Accepted, the override keeps a menu's shortcut (Ctrl+Q among them) from firing: the key arrives as a
            // press.
            keyEvent.accept();
            return true;
        }
        return state_.recordKey(keyEvent);
    }

private:
    [[nodiscard]] bool inSettings(const QWidget* widget) const {
        return state_.isSettingsWindow && state_.isSettingsWindow(widget->window());
    }

    ArtistSettingsState& state_;
};

ArtistSettingsState::ArtistSettingsState(PerformerPrefs* prefs)
    : tab(initialTab(prefs), FollowUp::onChange, [this] { rememberTab(); }),
      folderStatus(
          [](const RecordingFolders::Choice& folder) { return RecordingFolders::status(folder, QDir::homePath()); }),
      prefs_(prefs),
      prefsAlive_(prefs ? prefs->lifetime() : Lifetime::Token()) {}

ArtistSettingsState::~ArtistSettingsState() = default;

void ArtistSettingsState::rememberTab() {
    if (PerformerPrefs* const kept = prefs()) kept->tab = rawValue(tab.peek());
}

// ---- The recordings folder

void ArtistSettingsState::pickFolder(const QString& chosen, PerformerPrefs& into,
                                     const RecordingFolders::TraitsReader& traits) {
    RecordingFolders::Choice made;
    try {
        made = RecordingFolders::make(chosen, traits);
    } catch (const RecordingFolderError& failure) {
        folderError = failure;
        return;
    } catch (const std::exception&) {
        folderError = RecordingFolderError(RecordingFolderError::notWritable);
        return;
    }
    folderError = std::nullopt;
    into.setRecordingFolder(made);
}

void ArtistSettingsState::pickFolder(const QString& chosen, PerformerPrefs& into) {
    pickFolder(chosen, into, VolumeTraits::of);
}

void ArtistSettingsState::useDefaultFolder(PerformerPrefs& into) {
    folderError = std::nullopt;
    into.setRecordingFolder(std::nullopt);
}

// ---- Levels

std::optional<ZVStereoReading> ArtistSettingsState::micStereoPeak() {
    return micCatch.read([alive = lifetime_.token(), this]() -> std::optional<ZVStereoReading> {
        if (alive.expired()) return std::nullopt;
        return micStereo();
    });
}

std::optional<ZVStereoReading> ArtistSettingsState::liveMicStereo(const std::optional<MeterFrame>& frame) {
    if (!frame || !frame->micPre.valid) return std::nullopt;
    return ZVStereoReading(readingOf(frame->micPre.left), readingOf(frame->micPre.right));
}

std::optional<double> ArtistSettingsState::liveMicLevel(const std::optional<MeterFrame>& frame) {
    if (!frame || !frame->micPre.valid) return std::nullopt;
    const MeterPoint& point = frame->micPre;
    const MeterLevel& louder = point.left.holdDB >= point.right.holdDB ? point.left : point.right;
    if (!(louder.peakDB > -100)) return std::nullopt;
    return louder.peakDB;
}

std::optional<CameraInfo> ArtistSettingsState::effectiveCamera(const std::optional<QString>& id) const {
    const std::vector<CameraInfo>& list = cameras();
    if (list.empty()) return std::nullopt;
    if (id) {
        for (const CameraInfo& camera : list) {
            if (camera.id == *id) return camera;
        }
    }
    return list.front();
}

// ---- Recording a shortcut

void ArtistSettingsState::beginKeyRecording(ArtistShortcut action) {
    const std::optional<ArtistShortcut> before = recording.peek();
    endKeyRecording();
    if (before == action || ArtistShortcuts::locked(action)) return;
    recording = action;
    keyMonitor_ = std::make_unique<KeyMonitor>(*this);
}

void ArtistSettingsState::endKeyRecording() {
    keyMonitor_.reset();
    recording = std::nullopt;
    conflict = std::nullopt;
}

bool ArtistSettingsState::storeTable(const ZVShortcutTable& table) {
    if (!prefs()) return false;
    prefs()->setShortcutTable(table);
    return true;
}

bool ArtistSettingsState::recordKey(const QKeyEvent& event) {
    const std::optional<ArtistShortcut> action = recording.peek();
    if (!action) return false;
    if (event.isAutoRepeat()) return true;
    if (!prefs()) {
        endKeyRecording();
        return true;
    }
    const std::optional<ZVKeyCombo> pressed = keyComboOf(event);
    const bool plain = pressed && (pressed->modifiers & ZVKeyCombo::modMask) == 0;
    if (plain && pressed->keyCode == KeyCode::escape) {
        endKeyRecording();
        return true;
    }
    ZVShortcutTable table = prefs()->shortcutTable();
    const QString id = rawValue(*action);
    if (plain && pressed->keyCode == KeyCode::backspace) {
        table.assign(id, std::nullopt);
        storeTable(table);
        endKeyRecording();
        return true;
    }
    const std::optional<ZVKeyCombo> combo = shortcutFrom(event);
    if (!combo) return true; // Escape with modifiers, or a key that carries no shortcut
    if (const std::optional<ZVShortcutOwner> owner = table.assign(id, combo)) {
        conflict = ArtistShortcutConflict{*action, *combo, *owner};
        return true;
    }
    storeTable(table);
    endKeyRecording();
    return true;
}

void ArtistSettingsState::replaceKey() {
    const std::optional<ArtistShortcutConflict> pending = conflict.peek();
    if (!pending) return;
    if (prefs()) {
        ZVShortcutTable table = prefs()->shortcutTable();
        table.replace(rawValue(pending->action), pending->combo);
        storeTable(table);
    }
    endKeyRecording();
}

void ArtistSettingsState::resetKey(ArtistShortcut action) {
    endKeyRecording();
    if (!prefs()) return;
    ZVShortcutTable table = prefs()->shortcutTable();
    const std::optional<ZVKeyCombo> wanted = ArtistShortcuts::defaultKey(action);
    const std::optional<ZVShortcutOwner> owner = table.reset(rawValue(action));
    storeTable(table);
    if (owner && wanted) {
        // Someone else holds the default now: offer to take it back.
        recording = action;
        keyMonitor_ = std::make_unique<KeyMonitor>(*this);
        conflict = ArtistShortcutConflict{action, *wanted, *owner};
    }
}

void ArtistSettingsState::resetAllKeys() {
    endKeyRecording();
    if (!prefs()) return;
    ZVShortcutTable table = prefs()->shortcutTable();
    table.resetAll();
    storeTable(table);
}

} // namespace zv
