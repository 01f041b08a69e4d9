#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "ui/screens/settings/artist_settings_state.h"

#include <QKeyEvent>

#include <limits>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ArtistSettingsState, OpensOnTheRememberedTabAndRemembersTheNext) {
    const struct {
        QString stored;
        ArtistSettingsTab shown;
    } cases[] = {{"storage", ArtistSettingsTab::storage},
                 {"Storage", ArtistSettingsTab::gen},
                 {"", ArtistSettingsTab::gen},
                 {"about", ArtistSettingsTab::about}};
    for (const auto& c : cases) {
        UserDefaults defaults;
        PerformerPrefs prefs(&defaults);
        prefs.tab = c.stored;
        ArtistSettingsState state(&prefs);
        EXPECT_EQ(state.tab(), c.shown) << c.stored.toStdString();
        state.tab = ArtistSettingsTab::shortcuts;
        EXPECT_EQ(prefs.tab(), "shortcuts");
    }
    ArtistSettingsState alone;
    alone.tab = ArtistSettingsTab::mix;
    EXPECT_EQ(alone.tab(), ArtistSettingsTab::mix);
}

TEST(ArtistSettingsState, TellsOfEveryAccountAssignedAlsoOfTheSameOneAgain) {
    ArtistSettingsState state;
    int runs = 0;
    const Observation tab([&] {
        (void)state.account();
        ++runs;
    });
    state.account = nullptr;
    test::drain();
    EXPECT_EQ(runs, 2);
}

TEST(ArtistSettingsState, ShowsTabsButRemembersNothingOnceThePreferencesAreGone) {
    UserDefaults defaults;
    auto prefs = std::make_unique<PerformerPrefs>(&defaults);
    ArtistSettingsState state(prefs.get());
    state.tab = ArtistSettingsTab::storage;
    EXPECT_EQ(defaults.text(PerformerPrefs::tabKey), "storage");

    prefs.reset();
    state.tab = ArtistSettingsTab::mix;
    EXPECT_EQ(state.tab(), ArtistSettingsTab::mix);
    EXPECT_EQ(defaults.text(PerformerPrefs::tabKey), "storage");
    state.beginKeyRecording(ArtistShortcut::mic);
    EXPECT_TRUE(state.recordKey(QKeyEvent(QEvent::KeyPress, Qt::Key_J, {})));
    EXPECT_EQ(state.recording(), std::nullopt) << "with nowhere to keep a key, the recording ends";
    EXPECT_FALSE(defaults.contains(PerformerPrefs::shortcutsKey));
}

MeterFrame frameWith(MeterLevel left, MeterLevel right, bool valid = true) {
    MeterFrame frame;
    frame.micPre = {.valid = valid, .left = left, .right = right};
    frame.mic = {.valid = true, .left = {.peakDB = -3}, .right = {.peakDB = -3}};
    return frame;
}

TEST(ArtistSettingsState, ReadsTheInputBeforeItsGain) {
    const struct {
        const char* what;
        MeterFrame frame;
        std::optional<double> level;
    } cases[] = {
        {"louder hold chooses, its peak counts",
         frameWith({.peakDB = -30, .holdDB = -20}, {.peakDB = -50, .holdDB = -10}), -50},
        {"equal holds take the left", frameWith({.peakDB = -12, .holdDB = -6}, {.peakDB = -40, .holdDB = -6}), -12},
        {"-100 dB is silence", frameWith({.peakDB = -100, .holdDB = 0}, {}), std::nullopt},
        {"just above it is not", frameWith({.peakDB = -99.9, .holdDB = 0}, {}), -99.9},
        {"a peak that is no number is not above it",
         frameWith({.peakDB = std::numeric_limits<double>::quiet_NaN(), .holdDB = 0}, {}), std::nullopt},
        {"an invalid point has no level", frameWith({.peakDB = -6}, {.peakDB = -6}, false), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ArtistSettingsState::liveMicLevel(c.frame), c.level) << c.what;
    EXPECT_EQ(ArtistSettingsState::liveMicLevel(std::nullopt), std::nullopt);

    const MeterFrame frame = frameWith({.peakDB = -9, .holdDB = -4, .rmsDB = -18, .over = true}, {.peakDB = -20});
    const std::optional<ZVStereoReading> stereo = ArtistSettingsState::liveMicStereo(frame);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->left, ZVMeterReading(-9, -18, -4, true));
    EXPECT_EQ(stereo->right.peakDB, -20);
    EXPECT_EQ(ArtistSettingsState::liveMicStereo(frameWith({}, {}, false)), std::nullopt);
}

TEST(ArtistSettingsState, FallsBackToTheFirstCamera) {
    ArtistSettingsState state;
    EXPECT_EQ(state.effectiveCamera("cam"), std::nullopt);
    state.cameras = std::vector<CameraInfo>{{"a", "Desk"}, {"b", "Phone"}};
    EXPECT_EQ(state.effectiveCamera("b")->name, "Phone");
    EXPECT_EQ(state.effectiveCamera("gone")->name, "Desk");
    EXPECT_EQ(state.effectiveCamera(std::nullopt)->name, "Desk");
}

TEST(ArtistSettingsState, KeepsTheFolderWhenTheNewOneCannotTakeRecordings) {
    UserDefaults defaults;
    PerformerPrefs prefs(&defaults);
    ArtistSettingsState state(&prefs);
    const test::TempFolder place;
    const auto network = [](const QString&) { return std::optional(VolumeTraits{.name = "nas", .isLocal = false}); };
    state.pickFolder(QString::fromStdString(place.path()), prefs, network);
    EXPECT_EQ(state.folderError(), RecordingFolderError(RecordingFolderError::network));
    EXPECT_EQ(prefs.recordingFolder(), std::nullopt);

    state.pickFolder(QString::fromStdString(place.path()), prefs);
    EXPECT_EQ(state.folderError(), std::nullopt);
    ASSERT_TRUE(prefs.recordingFolder());
    EXPECT_TRUE(prefs.recordingFolder()->path.startsWith(QString::fromStdString(place.path())));

    state.folderError = RecordingFolderError(RecordingFolderError::notWritable);
    state.useDefaultFolder(prefs);
    EXPECT_EQ(state.folderError(), std::nullopt);
    EXPECT_EQ(prefs.recordingFolder(), std::nullopt);
}

class KeyRecording : public testing::Test {
protected:
    /// Without a scan code, as an on-screen keyboard sends it.
    static QKeyEvent press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        return QKeyEvent(QEvent::KeyPress, key, modifiers);
    }

    [[nodiscard]] QString keyOf(ArtistShortcut action) const {
        const std::optional<ZVKeyCombo> key = prefs.shortcutTable().key(rawValue(action));
        return key ? key->display() : "none";
    }

    UserDefaults defaults;
    PerformerPrefs prefs{&defaults};
    ArtistSettingsState state{&prefs};
};

TEST_F(KeyRecording, GivesAFreeKeyAndEndsTheRecording) {
    state.beginKeyRecording(ArtistShortcut::mic);
    EXPECT_EQ(state.recording(), ArtistShortcut::mic);
    EXPECT_TRUE(state.recordKey(press(Qt::Key_J, {})));
    EXPECT_EQ(keyOf(ArtistShortcut::mic), "J");
    EXPECT_EQ(state.recording(), std::nullopt);
}

TEST_F(KeyRecording, NamesTheHolderAndMovesTheKeyOnReplace) {
    state.beginKeyRecording(ArtistShortcut::mic);
    EXPECT_TRUE(state.recordKey(press(Qt::Key_Tab, {})));
    ASSERT_TRUE(state.conflict());
    EXPECT_EQ(state.conflict()->owner, ZVShortcutOwner::action("talk"));
    EXPECT_EQ(keyOf(ArtistShortcut::mic), "A") << "nothing changes before Replace";
    state.replaceKey();
    EXPECT_EQ(keyOf(ArtistShortcut::mic), "Tab");
    EXPECT_EQ(keyOf(ArtistShortcut::talk), "none");
    EXPECT_EQ(state.recording(), std::nullopt);
    EXPECT_EQ(state.conflict(), std::nullopt);
}

TEST_F(KeyRecording, RefusesTheSystemsAndTheLockedKeys) {
    state.beginKeyRecording(ArtistShortcut::leave);
    EXPECT_TRUE(state.recordKey(press(Qt::Key_Q, Qt::ControlModifier)));
    ASSERT_TRUE(state.conflict());
    EXPECT_TRUE(state.conflict()->owner.isSystem());
    EXPECT_TRUE(state.recordKey(press(Qt::Key_Comma, Qt::ControlModifier)));
    EXPECT_EQ(state.conflict()->owner, ZVShortcutOwner::action("settings"));
    EXPECT_EQ(state.recording(), ArtistShortcut::leave) << "a refused key leaves the recording on";

    state.beginKeyRecording(ArtistShortcut::settings);
    EXPECT_EQ(state.recording(), std::nullopt) << "a locked action is never recorded";
}

TEST_F(KeyRecording, EscapeCancelsAndBackspaceClears) {
    state.beginKeyRecording(ArtistShortcut::mic);
    EXPECT_TRUE(state.recordKey(press(Qt::Key_Escape, Qt::ShiftModifier)));
    EXPECT_EQ(state.recording(), ArtistShortcut::mic) << "Escape with a modifier is swallowed";
    EXPECT_TRUE(state.recordKey(press(Qt::Key_Escape, {})));
    EXPECT_EQ(state.recording(), std::nullopt);
    EXPECT_EQ(keyOf(ArtistShortcut::mic), "A");

    state.beginKeyRecording(ArtistShortcut::mic);
    state.beginKeyRecording(ArtistShortcut::mic);
    EXPECT_EQ(state.recording(), std::nullopt) << "a second click on the same row cancels";

    state.beginKeyRecording(ArtistShortcut::mic);
    EXPECT_TRUE(state.recordKey(press(Qt::Key_Backspace, {})));
    EXPECT_EQ(keyOf(ArtistShortcut::mic), "none");
    EXPECT_FALSE(prefs.shortcutTable().isDefault("mic"));
    EXPECT_FALSE(state.recordKey(press(Qt::Key_J, {}))) << "nothing is recorded now";
}

TEST_F(KeyRecording, ResetOffersToTakeTheDefaultBack) {
    state.beginKeyRecording(ArtistShortcut::talk);
    EXPECT_TRUE(state.recordKey(press(Qt::Key_J, {})));
    state.beginKeyRecording(ArtistShortcut::mic);
    EXPECT_TRUE(state.recordKey(press(Qt::Key_Tab, {})));
    EXPECT_EQ(keyOf(ArtistShortcut::mic), "Tab");

    state.resetKey(ArtistShortcut::talk);
    EXPECT_EQ(state.recording(), ArtistShortcut::talk);
    ASSERT_TRUE(state.conflict());
    EXPECT_EQ(state.conflict()->owner, ZVShortcutOwner::action("mic"));

    state.resetAllKeys();
    EXPECT_TRUE(prefs.shortcutTable().isAllDefault());
    EXPECT_EQ(state.recording(), std::nullopt);
}

} // namespace
} // namespace zv
