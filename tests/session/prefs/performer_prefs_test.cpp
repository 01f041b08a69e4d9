#include "session/prefs/performer_prefs.h"

#include "base/keys/key_codes.h"
#include "session/prefs/artist_shortcut.h"
#include "session/prefs/talk_gesture.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

TEST(ArtistShortcuts, EveryDefaultKeyReachesItsOwnAction) {
    const ZVShortcutTable table = ArtistShortcuts::table({});
    ASSERT_EQ(table.actions().size(), 42u);
    for (const ArtistShortcut action : ArtistShortcuts::allCases()) {
        const auto key = ArtistShortcuts::defaultKey(action);
        if (key)
            EXPECT_EQ(ArtistShortcuts::named(table.match(*key).value().id), action) << key->display().toStdString();
    }
    EXPECT_FALSE(ArtistShortcuts::named("Talk"));
}

TEST(ArtistTalkGesture, ADoubleTapLatchesAndTheNextPressLetsGo) {
    using enum ArtistTalkGesture::Action;
    ArtistTalkGesture gesture;
    EXPECT_EQ(gesture.press(1, false), begin);
    EXPECT_EQ(gesture.press(1.35, false), begin);
    EXPECT_EQ(gesture.press(1.6, false), latch);
    EXPECT_EQ(gesture.press(1.61, true), unlatch);
    EXPECT_EQ(gesture.press(1.62, false), begin);
}

TEST(PerformerPrefs, AnOlderTalkKeyBecomesOverridesUnlessThereAreSome) {
    const struct {
        const char* talkKey;
        KeyBindings expected;
    } cases[] = {
        {R"({"keyCode":49,"modifiers":0,"label":"Space"})", {}},
        {R"({"keyCode":49,"modifiers":524288,"label":""})", {{"talk", {ZVKeyCombo{49, ZVKeyCombo::option}}}}},
        {R"({"keyCode":40,"modifiers":0,"label":"K"})", {{"talk", {ZVKeyCombo{KeyCode::k}}}, {"click", {}}}},
        {R"({"keyCode":53,"modifiers":0,"label":"held by a locked action"})", {}},
        {R"({"keyCode":65576,"modifiers":0,"label":"out of range"})", {}},
        {R"({"keyCode":40,"modifiers":0})", {}},
    };
    for (const auto& each : cases) {
        UserDefaults store;
        store.setData("artist.talkKey", each.talkKey);
        store.setData("artist.shortcuts", "{broken");
        EXPECT_EQ(PerformerPrefs(&store).shortcuts(), each.expected) << each.talkKey;
        store.setData("artist.shortcuts", "{}");
        EXPECT_TRUE(PerformerPrefs(&store).shortcutTable().isAllDefault()) << each.talkKey;
    }
}

TEST(PerformerPrefs, UnreadableValuesGiveTheDefaultsAndLoadingWritesNothing) {
    UserDefaults store;
    for (const char* key : {"artist.monitor", "artist.bbLimit", "artist.setup", "artist.showSelf", "artist.language"})
        store.set(key, "Speakers");
    store.setData("artist.bbPrevFolders", R"([{"path":"/a"},{}])");
    const QStringList keys = store.keys();

    const PerformerPrefs prefs(&store);
    EXPECT_EQ(prefs.monitor(), PerformerPrefs::Monitor::headphones);
    EXPECT_EQ(prefs.bbLimit(), BlackBoxLimit::automatic);
    EXPECT_FALSE(prefs.setupState());
    EXPECT_FALSE(prefs.language());
    EXPECT_TRUE(prefs.showSelf());
    EXPECT_EQ(prefs.tab(), "gen");
    EXPECT_EQ(prefs.engineFolders(), PerformerPrefs::EngineFolders());
    EXPECT_EQ(store.keys(), keys);
}

TEST(PerformerPrefs, EveryPreferenceSurvivesARestart) {
    const KeyBindings overrides{{"mic", {ZVKeyCombo{KeyCode::m}}}};
    {
        UserDefaults store("prefs.test");
        PerformerPrefs prefs(&store);
        prefs.language = ZVLang::ru;
        prefs.name = " Ника ";
        prefs.photoPath = "/photo.jpg";
        prefs.cameraID = "camera";
        prefs.showSelf = false;
        prefs.mirror = false;
        prefs.setShortcutTable(ArtistShortcuts::table(overrides));
        prefs.tab = "audio";
        prefs.setupState = PerformerPrefs::SetupState::skipped;
        prefs.monitor = PerformerPrefs::Monitor::speakers;
        prefs.metersPre = true;
        prefs.bbLimit = BlackBoxLimit::gb20;
        prefs.setRecordingFolder(RecordingFolder{"/mnt/unplugged/old"});
        prefs.setRecordingFolder(RecordingFolder{"/mnt/unplugged/new"});
        ASSERT_TRUE(store.synchronize());
    }
    UserDefaults store("prefs.test");
    const PerformerPrefs prefs(&store);
    EXPECT_EQ(prefs.language(), ZVLang::ru);
    EXPECT_EQ(prefs.name(), " Ника ");
    EXPECT_EQ(prefs.photoPath(), "/photo.jpg");
    EXPECT_EQ(prefs.cameraID(), "camera");
    EXPECT_FALSE(prefs.showSelf() || prefs.mirror());
    EXPECT_EQ(prefs.shortcuts(), overrides);
    EXPECT_EQ(prefs.tab(), "audio");
    EXPECT_EQ(prefs.setupState(), PerformerPrefs::SetupState::skipped);
    EXPECT_EQ(prefs.monitor(), PerformerPrefs::Monitor::speakers);
    EXPECT_TRUE(prefs.metersPre());
    EXPECT_EQ(prefs.bbLimit(), BlackBoxLimit::gb20);
    EXPECT_EQ(prefs.engineFolders(), (PerformerPrefs::EngineFolders{"/mnt/unplugged/new", {"/mnt/unplugged/old"}}));
}

TEST(PerformerPrefs, NameAndCameraReportEveryAssignmentAndTheRestOnlyChanges) {
    PerformerPrefs prefs(nullptr);
    QStringList heard;
    prefs.onLanguage = [&](auto) { heard << "language"; };
    prefs.onCamera = [&](auto) { heard << "camera"; };
    prefs.onBBLimit = [&](auto) { heard << "limit"; };
    prefs.onRecordingFolder = [&] { heard << "folder"; };
    prefs.onProfileChange = [&] { heard << "profile"; };
    const auto assignAll = [&] {
        prefs.name = "Nika";
        prefs.cameraID = "camera";
        prefs.language = ZVLang::en;
        prefs.bbLimit = BlackBoxLimit::gb10;
        prefs.shortcuts = KeyBindings{{"mic", {}}};
        prefs.setRecordingFolder(RecordingFolder{"/takes"});
        return std::exchange(heard, {}).join(' ');
    };
    EXPECT_EQ(assignAll(), "profile camera language profile limit profile folder");
    EXPECT_EQ(assignAll(), "profile camera");
}

} // namespace
} // namespace zv::test
