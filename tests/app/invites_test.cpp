// How the application takes links, switches sessions and goes back to the main screen, without a service: the
// sessions here reach no one, which is all that these rules need.

#include "app/app_session.h"
#include "os/files.h"
#include "runtime/json.h"
#include "runtime/resources.h"
#include "services/account/account_config.h"
#include "services/room/room_secret.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Screen = GuestJoin::Screen;

QString hubInvite(const QString& token) {
    return "zolvane://join?invite=" + token + "&server=hub.zolvane.invalid:9#" +
           ZVRoomSecret::hex(ZVRoomSecret::generate().value());
}

class Invites : public testing::Test {
protected:
    void start(const QStringList& arguments = {}) {
        session.emplace(QStringList{"PerformerApp", "--sim-card"} + arguments, QProcessEnvironment(), defaults);
    }

    UserDefaults defaults;
    std::optional<AppSession> session;
};

TEST_F(Invites, ALinkWithoutAKeyOrOfAnotherKindStartsNothing) {
    start();
    session->open("zolvane://join?invite=abcdefgh&server=hub.zolvane.invalid:9");
    EXPECT_EQ(session->guest.screen(), Screen::link);
    EXPECT_TRUE(session->guest.linkNeedsKey());

    // Said as the main screen's field says it: no invitation link, rather than one that stopped working.
    for (const QString& text :
         {"zolvane://nowhere#" + ZVRoomSecret::hex(ZVRoomSecret::generate().value()), QString("hello")}) {
        session->guest.close();
        EXPECT_EQ(session->open(text), LinkVerdict::notValid);
        EXPECT_EQ(session->guest.screen(), Screen::link) << text.toStdString();
        EXPECT_TRUE(session->guest.linkInvalid());
        EXPECT_FALSE(session->guest.linkForeign());
        EXPECT_FALSE(session->link());
        EXPECT_TRUE(session->isIdle());
    }
}

// A first start whose `--join` leads nowhere shows its card over the main screen, and the main screen once the card
// is closed: no session that connects to nobody.
TEST_F(Invites, AJoinArgumentThatLeadsNowhereLeavesTheMainScreenOnceItsCardCloses) {
    const QString key = ZVRoomSecret::hex(ZVRoomSecret::generate().value());
    for (const QString& join : {"https://evil.example.com/j/abcdefgh#" + key, QString("hello")}) {
        start({"--join", join});
        EXPECT_EQ(session->guest.screen(), Screen::link) << join.toStdString();
        EXPECT_FALSE(session->hasSession());
        session->guest.close();
        EXPECT_TRUE(session->isIdle()) << join.toStdString();
        session.reset();
    }
}

// A hub's web link has a room link's shape: during a hub session it opens no join card over the take, but brings the
// window to the front when it is the running invitation, and waits in the invite bar when it is any other. Its
// Switch opens the card, and the session goes on meanwhile.
TEST_F(Invites, ARoomLinkDuringAHubSessionOpensNoCardUntilItsSwitch) {
    start();
    const QString host = ZVAccountConfig::defaultRoomHost();
    const QString key = ZVRoomSecret::hex(ZVRoomSecret::generate().value());
    // The hub names its port, which a room link never does.
    const QString running = "zolvane://join?invite=abcdefgh&server=" + host + ":443#" + key;
    session->open(running);
    ASSERT_TRUE(session->link());
    EXPECT_EQ(session->open("https://" + host + "/j/abcdefgh#" + key), LinkVerdict::taken);
    EXPECT_EQ(session->guest.screen(), Screen::none);
    EXPECT_FALSE(session->linkRefusal());
    EXPECT_FALSE(session->inviteOffer());

    EXPECT_EQ(session->open("https://" + host + "/j/ijklmnop#" + key), LinkVerdict::offered);
    EXPECT_EQ(session->guest.screen(), Screen::none);
    EXPECT_FALSE(session->linkRefusal());
    ASSERT_TRUE(session->inviteOffer());
    session->inviteOffer()->onSwitch();
    EXPECT_EQ(session->guest.screen(), Screen::name);
    EXPECT_FALSE(session->inviteOffer());
    EXPECT_EQ(session->link()->joinURL(), running);
}

// Any web page can hand the desktop a link, and the log says which server it named.
TEST_F(Invites, TheServerOfARefusedLinkForgesNoLineOfTheLog) {
    start();
    testing::internal::CaptureStderr();
    session->open("zolvane://join?invite=abcdefgh&server=evil.example%0AZOLVANE:%20FORGED%1B[2J");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the server evil.example\\nZOLVANE: FORGED\\x1b[2J is not the service's"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("\nZOLVANE: FORGED"), std::string::npos) << said;
}

// A link given at start that is refused leaves the main screen under its card, not a session that waits for nobody.
TEST_F(Invites, ALinkRefusedAtStartLeavesTheMainScreen) {
    const QString key = ZVRoomSecret::hex(ZVRoomSecret::generate().value());
    for (const QString& link :
         {"zolvane://join?invite=abcdefgh&server=elsewhere.example%20#" + key,
          "zolvane://join?invite=abcdefgh&server=hub.zolvane.invalid:99999#" + key,
          QString("zolvane://join?invite=abcdefgh&server=hub.zolvane.invalid:9"), QString("zolvane://nowhere"),
          "zolvane://join?invite=abcdefgh&server=hub.zolvane.invalid /#" + key}) {
        start({"--join", link});
        EXPECT_FALSE(session->link()) << link.toStdString();
        EXPECT_TRUE(session->isIdle()) << link.toStdString();
    }
    start({"--join", hubInvite("abcdefgh")});
    EXPECT_TRUE(session->link());
    EXPECT_FALSE(session->isIdle());
}

TEST_F(Invites, ALinkToAServerOutsideTheServiceStartsNothingAndShowsTheRefusalWithoutItsKey) {
    start();
    const QString key = ZVRoomSecret::hex(ZVRoomSecret::generate().value());
    for (const QString& link :
         {"zolvane://join?invite=abcdefgh&server=elsewhere.example:9#" + key,
          "ZOLVANE://JOIN?invite=abcdefgh&server=Elsewhere.Example#" + key,
          "https://elsewhere.example/j/abcdefgh#" + key,
          // Servers that do not parse, though the last one seems to end in the service's.
          "zolvane://join?invite=abcdefgh&server=elsewhere.example%20#" + key,
          "zolvane://join?invite=abcdefgh&server=elsewhere.example%09#" + key,
          "zolvane://join?invite=abcdefgh&server=elsewhere.example%5C%40hub.zolvane.invalid#" + key}) {
        session->guest.close();
        EXPECT_EQ(session->open(link), LinkVerdict::foreign) << link.toStdString();
        EXPECT_FALSE(session->link()) << link.toStdString();
        EXPECT_EQ(session->guest.screen(), Screen::link);
        EXPECT_TRUE(session->guest.linkForeign());
        EXPECT_FALSE(session->guest.linkText().contains(key));
    }

    // During a session too: it goes on, nothing is offered, and its window says why, with no join card over it.
    const QString running = hubInvite("abcdefgh");
    session->guest.close();
    session->open(running);
    EXPECT_EQ(session->open("zolvane://join?invite=ijklmnop&server=elsewhere.example#" + key), LinkVerdict::foreign);
    ASSERT_TRUE(session->link());
    EXPECT_EQ(session->link()->joinURL(), running);
    EXPECT_FALSE(session->inviteOffer());
    EXPECT_EQ(session->guest.screen(), Screen::none);
    ASSERT_TRUE(session->linkRefusal());
    EXPECT_EQ(session->linkRefusal()->why, LinkRefusal::Why::foreign);

    EXPECT_EQ(session->open("zolvane://nowhere"), LinkVerdict::notValid);
    EXPECT_EQ(session->guest.screen(), Screen::none);
    ASSERT_TRUE(session->linkRefusal());
    EXPECT_EQ(session->linkRefusal()->why, LinkRefusal::Why::notALink);

    // One without its key opens no link card over the session either.
    EXPECT_EQ(session->open(running.section('#', 0, 0)), LinkVerdict::noKey);
    EXPECT_EQ(session->guest.screen(), Screen::none);
    ASSERT_TRUE(session->linkRefusal());
    EXPECT_EQ(session->linkRefusal()->why, LinkRefusal::Why::cutShort);
    session->linkRefusal()->onDismiss();
    EXPECT_FALSE(session->linkRefusal());
}

TEST_F(Invites, AnotherInviteDuringASessionWaitsForConsentUnlessTheSessionWasNeverReached) {
    start();
    const QString first = hubInvite("abcdefgh");
    session->open(first);
    const std::shared_ptr<LinkBackend> running = session->link();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->joinURL(), first);
    EXPECT_EQ(session->model()->backend().get(), running.get());
    EXPECT_FALSE(session->isIdle());

    session->open(first);
    EXPECT_EQ(session->link(), running);
    EXPECT_FALSE(session->inviteOffer());

    const QString second = hubInvite("ijklmnop");
    EXPECT_EQ(session->open(second), LinkVerdict::offered);
    EXPECT_EQ(session->link(), running);
    ASSERT_TRUE(session->inviteOffer());
    EXPECT_TRUE(session->inviteOffer()->canSwitch);
    session->inviteOffer()->onSwitch();
    EXPECT_TRUE(running->isLeft());
    ASSERT_TRUE(session->link());
    EXPECT_EQ(session->link()->joinURL(), second);
    EXPECT_FALSE(session->inviteOffer());

    // A session brought back after a restart, which has not reached its producer, gives way at once.
    session->resumed = true;
    const std::shared_ptr<LinkBackend> resumed = session->link();
    const QString third = hubInvite("qrstuvwx");
    EXPECT_EQ(session->open(third), LinkVerdict::taken);
    EXPECT_TRUE(resumed->isLeft());
    EXPECT_EQ(session->link()->joinURL(), third);
    EXPECT_FALSE(session->inviteOffer());
    EXPECT_FALSE(session->resumed);
}

// An invitation offered during a session belongs to it: after Leave the next session offers nothing.
TEST_F(Invites, AnOfferEndsWithItsSession) {
    start();
    session->open(hubInvite("abcdefgh"));
    session->open(hubInvite("ijklmnop"));
    ASSERT_TRUE(session->inviteOffer());
    session->model()->leave();
    session->leftSession();
    EXPECT_FALSE(session->inviteOffer());

    session->open(hubInvite("qrstuvwx"));
    ASSERT_TRUE(session->link());
    EXPECT_FALSE(session->inviteOffer());
}

TEST_F(Invites, LeavingByTheButtonReturnsToTheMainScreenWhereMonitoringGoesOn) {
    start();
    ASSERT_TRUE(test::spinUntil([&] { return session->sound() && session->sound()->running(); }));
    const std::shared_ptr<EngineBackend> monitoring = session->sound();
    session->open(hubInvite("abcdefgh"));
    const std::weak_ptr<LinkBackend> released = session->link();
    const std::weak_ptr<SessionModel> left = session->model();
    session->prefs.metersPre = !session->prefs.metersPre();

    session->model()->leave();
    session->leftSession();
    EXPECT_TRUE(released.expired());
    EXPECT_TRUE(left.expired());
    EXPECT_TRUE(session->wentHome);
    EXPECT_TRUE(session->isIdle());
    EXPECT_EQ(session->model()->metersPre(), session->prefs.metersPre());
    EXPECT_EQ(session->sound(), monitoring);
    EXPECT_TRUE(monitoring->running());
    EXPECT_FALSE(monitoring->sessionAttached());

    // Leaving the main screen's model again, or a model that the room ended, changes nothing.
    const auto idle = session->model();
    session->leftSession();
    EXPECT_EQ(session->model(), idle);
}

TEST_F(Invites, ACameraChosenInTheSettingsGoesToTheRunningSession) {
    start();
    session->prefs.cameraID = QString("first");
    session->open(hubInvite("abcdefgh"));
    const std::shared_ptr<LinkBackend> running = session->link();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->local().cameraID, QString("first"));

    session->prefs.cameraID = QString("second");
    EXPECT_EQ(running->local().cameraID, QString("second"));
    session->prefs.cameraID = std::nullopt;
    EXPECT_EQ(running->local().cameraID, std::nullopt);
}

TEST_F(Invites, QuittingWaitsForNothingOnTheMainScreenOrInAHubSession) {
    start();
    bool called = false;
    const auto then = [&] { called = true; };
    EXPECT_FALSE(session->quitLeave(then));
    session->open(hubInvite("abcdefgh"));
    const std::shared_ptr<LinkBackend> running = session->link();
    ASSERT_TRUE(running);
    EXPECT_FALSE(session->quitLeave(then));
    // The resume record brings it back on the next start.
    EXPECT_FALSE(running->isLeft());
    EXPECT_FALSE(session->model()->hasLeft());
    EXPECT_FALSE(called);
}

TEST_F(Invites, AQuitDuringARoomSessionGoesOnWhenTheGoodbyeFails) {
    start();
    session->open(hubInvite("abcdefgh"));
    const std::shared_ptr<LinkBackend> running = session->link();
    ASSERT_TRUE(running);
    // The room cannot be reached: the goodbye ends with an error at once.
    running->roomBye = []() -> Task<> {
        throw std::runtime_error("the room is gone");
        co_return;
    };

    bool called = false;
    EXPECT_TRUE(session->quitLeave([&] { called = true; }));
    EXPECT_TRUE(running->isLeft());
    EXPECT_TRUE(test::spinUntil([&] { return called; }));
}

TEST_F(Invites, TheSettingsPreviewFollowsTheCameraOfEachSessionAndReturnsToTheOwnOneAfter) {
    start({"--synthetic-camera"});
    session->setCameraPreview(true);
    EXPECT_TRUE(session->settingsState.previewLive());
    EXPECT_TRUE(session->cameraPreview.ownRunning());

    // The session's camera is off, so its link runs the camera for the preview alone and sends none of it.
    session->open(hubInvite("abcdefgh"));
    const std::shared_ptr<LinkBackend> running = session->link();
    ASSERT_TRUE(running);
    EXPECT_FALSE(session->cameraPreview.ownRunning());
    ASSERT_TRUE(test::spinUntil([&] { return session->settingsState.previewLive(); }));
    EXPECT_TRUE(running->local().previewOnly());
    EXPECT_FALSE(running->local().sending());
    EXPECT_TRUE(test::spinUntil([&] { return running->local().bus()->lastFrame() != nullptr; }));

    // With the session's own camera on, the settings window shows no second picture of it.
    session->model()->toggleCamera();
    ASSERT_TRUE(test::spinUntil([&] { return running->local().sending(); }));
    session->setCameraPreview(true);
    EXPECT_FALSE(session->settingsState.previewLive());
    EXPECT_TRUE(session->cameraPreviewWanted);
    EXPECT_TRUE(running->local().sending());

    session->model()->leave();
    session->leftSession();
    EXPECT_FALSE(running->local().running());
    EXPECT_TRUE(session->cameraPreview.ownRunning());
    EXPECT_TRUE(session->settingsState.previewLive());
}

TEST_F(Invites, TheVideoWindowIsRetitledWhenTheLanguageChanges) {
    start();
    session->prefs.language = ZVLang::en;
    session->open(hubInvite("abcdefgh"));
    ASSERT_TRUE(session->link());
    session->showVideoWindow();
    ASSERT_TRUE(session->videoWindow());
    const QWidget* window = session->videoWindow()->window();
    EXPECT_EQ(window->windowTitle(), "Video");

    session->prefs.language = ZVLang::ru;
    EXPECT_TRUE(test::spinUntil([&] { return window->windowTitle() == "Видео"; }));
    session->prefs.language = std::nullopt;
}

TEST_F(Invites, TheProbePlaysItsScriptAndWritesTheStateTwiceASecond) {
    const test::TempFolder folder;
    const QString script = fromPath(folder.path() / "script");
    const QString log = fromPath(folder.path() / "probe.log");
    ASSERT_FALSE(os::writeFileAtomically(toPath(script), "# comment line\n7\n0.3 fly away\n"));
    start({"--probe-log", log, "--probe-script", script});
    session->open(hubInvite("abcdefgh"));
    ASSERT_TRUE(session->link());

    ASSERT_TRUE(
        test::spinUntil([&] { return os::readFile(toPath(log)).value_or("").find('\n') != std::string::npos; }));
    const std::string text = *os::readFile(toPath(log));
    const Json line = Json::parse(text.substr(0, text.find('\n')));
    for (const char* key : {"t",       "linked",        "producer",      "talk",
                            "rtt",     "relay",         "rvideo",        "cam",
                            "mic",     "hear",          "v_sent",        "v_recv",
                            "v_shown", "v_sw",          "v_rw",          "v_codec",
                            "yield",   "yield_changes", "a_pushed",      "a_pulled",
                            "a_idle",  "ice_restarts",  "hub",           "hub_reconnects",
                            "engine",  "rec",           "fmt_sr",        "fmt_bits",
                            "bpm",     "a_sent",        "a_sent_energy", "a_sent_secs"}) {
        EXPECT_TRUE(line.contains(key)) << key;
    }
    EXPECT_EQ(line["linked"], false);
    EXPECT_EQ(line["talk"], "none");
    EXPECT_EQ(line["engine"], false);
    EXPECT_GE(session->probeTick(), 5);
}

TEST_F(Invites, TheProbeWritesItsLogAndItsTraceForTheUserAlone) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        std::optional<fs::perms> planted; ///< the mode of the files that an earlier run left, when there are any
    } cases[] = {
        {"made afresh", std::nullopt},
        {"left readable by all",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
    };
    for (const auto& c : cases) {
        const test::TempFolder folder;
        const fs::path log = folder.path() / "probe.log";
        const fs::path trace = folder.path() / "probe.log.tap";
        if (c.planted) {
            for (const fs::path& file : {log, trace}) {
                ASSERT_FALSE(os::writeFileAtomically(file, "an earlier run\n"));
                fs::permissions(file, *c.planted);
            }
        }
        start({"--probe-log", fromPath(log)});
        session->open(hubInvite("abcdefgh"));
        ASSERT_TRUE(session->link()) << c.what;
        ASSERT_TRUE(test::spinUntil([&] { return os::readFile(log).value_or("").starts_with("{"); })) << c.what;
        for (const fs::path& file : {log, trace}) {
            EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write)
                << c.what << ": " << file.filename();
        }
    }
}

TEST_F(Invites, TheProbeWritesNoLogThroughALinkAtItsName) {
    const test::TempFolder folder;
    const std::filesystem::path precious = folder.path() / "precious.txt";
    ASSERT_FALSE(os::writeFileAtomically(precious, "kept"));
    std::filesystem::create_symlink(precious, folder.path() / "probe.log");
    std::filesystem::create_symlink(precious, folder.path() / "probe.log.tap");
    start({"--probe-log", fromPath(folder.path() / "probe.log")});
    session->open(hubInvite("abcdefgh"));
    ASSERT_TRUE(session->link());

    // Five ticks make a line.
    ASSERT_TRUE(test::spinUntil([&] { return session->probeTick() >= 10; }));
    EXPECT_EQ(os::readFile(precious), "kept");
}

} // namespace
} // namespace zv
