#include "session/profile/artist_profile.h"

#include "session/model/fake_backend.h"
#include "support/profile/profile_fixture.h"

namespace zv {
namespace {

constexpr double kDelay = 1;
const QString kSettings = "settings/artist";
const QString kPresets = "fxpresets/artist";

/// The settings of one running application, wired as its shell wires them.
struct Performer {
    explicit Performer(test::ProfileDevice& device)
        : device(device),
          link(*device.sync, ArtistProfile::items([this] { return model; }, prefs), kDelay, device.clock, device.log) {
        prefs.onProfileChange = link.changeHook();
        beginSession();
        link.watch(device.session);
        device.waitUntilQuiet();
    }

    void beginSession() {
        const auto backend = std::make_shared<FakeBackend>("Alex", "Nika", true, device.clock);
        model = SessionModel::make(backend, ParamTable::standard(), device.clock, &defaults);
        model->metersPre = prefs.metersPre();
        model->onProfileChange = link.changeHook();
    }

    void signIn(const QString& email) {
        device.signIn(email);
        device.waitUntilQuiet();
    }

    void signOut() {
        device.signOut();
        device.waitUntilQuiet();
    }

    test::ProfileDevice& device;
    UserDefaults defaults;
    PerformerPrefs prefs{&defaults};
    std::shared_ptr<SessionModel> model;
    ZVProfileSettingsLink link;
};

class ArtistProfileLink : public test::ProfileFixture {
protected:
    void pass(double seconds) {
        clock.advance(seconds);
        for (test::ProfileDevice& device : devices) device.waitUntilQuiet();
    }

    Json settingsOf(const QString& account) { return parseJson(profile->payloads(account).at(kSettings)).value(); }
    std::int64_t revisionOf(const QString& address) { return profile->items(anna).at(address).rev; }
};

TEST_F(ArtistProfileLink, CarriesChangesOfALaterSessionToAnotherInstanceOnce) {
    if (!start()) return;
    profile->putItem(anna, kSettings, {R"({"v":1,"name":"Nika","future":{"deep":[1]}})"});
    Performer first(annasDevice());
    Performer second(annasDevice());
    EXPECT_EQ(second.prefs.name(), "Nika");

    first.beginSession();
    second.beginSession();
    const bool shown = !first.model->showNumbers();
    first.model->showNumbers = shown;
    pass(0.75 * kDelay);
    first.model->metersPre = true;
    first.prefs.language = ZVLang::ru;
    first.model->presets().load(3);
    first.model->presets().save(2);
    pass(0.75 * kDelay);
    EXPECT_EQ(revisionOf(kSettings), 1) << "each change begins the delay again";

    const FxValues knobs = second.model->fxValues();
    pass(kDelay);
    for (int idlePass = 0; idlePass < 3; ++idlePass) pass(300);
    EXPECT_EQ(second.model->showNumbers(), shown);
    EXPECT_TRUE(second.model->metersPre() && second.prefs.metersPre());
    EXPECT_EQ(second.prefs.language(), ZVLang::ru);
    EXPECT_FALSE(second.model->presets().presets().isFactory(2));
    EXPECT_EQ(ZVFxPresets::load(&second.defaults, SessionModel::fxPresetsKey), first.model->presets().presets());
    EXPECT_EQ(second.model->fxValues(), knobs);

    EXPECT_EQ(revisionOf(kSettings), 2);
    EXPECT_EQ(revisionOf(kPresets), 2);
    EXPECT_EQ(settingsOf(anna)["future"].dump(), R"({"deep":[1]})");
}

TEST_F(ArtistProfileLink, UploadsAtSignInOnlyWhatChangedWhileSignedOut) {
    if (!start()) return;
    Performer performer(guestDevice());
    performer.prefs.name = "Guest";
    performer.signIn(kAnna);
    EXPECT_EQ(settingsOf(anna)["name"], "Guest");

    performer.signOut();
    profile->putItem(anna, kSettings, {R"({"name":"Elsewhere"})"});
    performer.model->presets().save(1);
    performer.signIn(kAnna);
    EXPECT_EQ(performer.prefs.name(), "Elsewhere");
    EXPECT_EQ(revisionOf(kSettings), 2);
    EXPECT_EQ(revisionOf(kPresets), 2);

    performer.signOut();
    performer.signIn(kBoris);
    EXPECT_THAT(profile->payloads(boris), testing::IsEmpty()) << "these are still Anna's settings";
}

TEST_F(ArtistProfileLink, QueuesChangesWhileTheSessionIsExpired) {
    if (!start()) return;
    Performer performer(annasDevice());
    service->accounts.revokeSessions(kAnna);
    EXPECT_ANY_THROW(test::await(performer.device.session.refreshShared()));
    pass(0);
    performer.prefs.name = "Meanwhile";
    performer.link.flush();
    pass(0);
    EXPECT_EQ(performer.device.store->pendingCount(), 1);

    performer.signIn(kAnna);
    EXPECT_EQ(settingsOf(anna)["name"], "Meanwhile");
}

TEST_F(ArtistProfileLink, TakesWhatItCanReadAndRetiresTheOldTalkKey) {
    if (!start()) return;
    Performer performer(annasDevice());
    performer.prefs.name = "Nika";
    performer.model->presets().save(1);
    pass(kDelay);
    profile->putItem(anna, kPresets, {"not JSON"});
    profile->putItem(anna, kSettings, {R"({"name":7,"language":"de","metersPre":true,"shortcuts":"none",
                                           "talkKey":{"keyCode":17,"modifiers":0,"label":"T"}})"});
    performer.device.syncNow();

    EXPECT_EQ(performer.prefs.name(), "Nika");
    EXPECT_EQ(performer.prefs.language(), std::nullopt);
    EXPECT_TRUE(performer.model->metersPre());
    EXPECT_FALSE(performer.model->presets().presets().isFactory(1));

    performer.link.flush();
    pass(0);
    const Json settings = settingsOf(anna);
    EXPECT_EQ(settings["shortcuts"]["talk"].dump(), R"({"key":{"keyCode":17,"modifiers":0}})");
    EXPECT_FALSE(settings.contains("talkKey") || settings.contains("language"));
}

} // namespace
} // namespace zv
