// A later start hands its links to the application that runs, whichever form and road they take, and the running
// one's checks decide: what it refuses, the later start says on its standard error and with a failing status.

#include "e2e/app/invited.h"
#include "support/qt/spin.h"
#include "support/system/process_table_watch.h"

#include <gmock/gmock.h>

#include <QRegularExpression>
#include <QUrl>

namespace zv::test {
namespace {

using testing::HasSubstr;
using Way = standin::StudioOptions::Way;

const std::string kAlreadyRunning = "brought it to front, not starting a second instance";
const std::string kOffered = "in its window: a session goes on there; to go to the new one instead, press Switch";

/// The other form of an invitation link: `https://HOST/j/TOKEN#KEY` and `zolvane://join?invite=TOKEN&server=HOST#KEY`.
QString otherForm(const QString& link) {
    const QRegularExpression web("^https://([^/]+)/j/([^#/]+)#(.+)$");
    const QRegularExpression application("^zolvane://join\\?invite=([^&]+)&server=([^#]+)#(.+)$");
    if (const auto found = web.match(link); found.hasMatch()) {
        return "zolvane://join?invite=" + found.captured(2) + "&server=" + found.captured(1) + "#" + found.captured(3);
    }
    const auto found = application.match(link);
    if (!found.hasMatch()) throw std::invalid_argument("not an invitation link");
    return "https://" + found.captured(2) + "/j/" + found.captured(1) + "#" + found.captured(3);
}

/// How a later start is given its link.
enum class Road { argument, join, input };

class LaterStart : public Invited {
protected:
    CommandResult startAgain(const QString& link, Road road) const {
        const std::string program = RunningApplication::builtProgram();
        switch (road) {
        case Road::argument: return runCommand({program, link.toStdString()}, environment());
        case Road::join: return runCommand({program, "--join", link.toStdString()}, environment());
        case Road::input: return runCommand({program, "--join", "-"}, environment(), link.toStdString() + '\n');
        }
        return {};
    }

    /// The application in `lang`, in a hub session whose takes arrive; none when the service does not start here, or
    /// when the session failed.
    std::unique_ptr<standin::Studio> inAHubSession(const std::string& lang) {
        if (!startService()) return nullptr;
        language = lang;
        launch();
        auto hub = std::make_unique<standin::Studio>(*service, quietStudio());
        expectTaken(hub->inviteLink(), Road::argument);
        if (!recordsExactly(*hub)) {
            ADD_FAILURE() << app->log().toStdString();
            return nullptr;
        }
        return hub;
    }

    /// Handed over and taken: the later start ends well, saying that the first one runs, which has the link, and
    /// `offered` when it waits in the bar of the session there.
    void expectTaken(const QString& link, Road road, const std::string& offered = {}) const {
        const int before = app->log().count("links from the desktop: 1");
        const CommandResult handed = startAgain(link, road);
        EXPECT_EQ(handed.status, 0) << handed.errors;
        EXPECT_THAT(handed.errors, HasSubstr(kAlreadyRunning));
        if (offered.empty()) {
            EXPECT_THAT(handed.errors, testing::Not(HasSubstr(kOffered)));
        } else {
            EXPECT_THAT(handed.errors, HasSubstr(offered));
        }
        EXPECT_TRUE(spinUntil([&] { return app->log().count("links from the desktop: 1") == before + 1; }));
    }
};

TEST_F(LaterStart, HandsEveryFormOfLinkToTheRunningOneWhichTakesItAsAFirstStartWould) {
    if (!startService()) return;
    launch();

    standin::StudioOptions inRoom = quietStudio();
    inRoom.way = Way::room;
    standin::Studio room(*service, inRoom);
    // A room's link as the studio gives it, then in the application's form, by each road: the guest join asks for
    // a name.
    const Wanted nameField = Wanted("Your name").withRole("text");
    {
        // By standard input, the key never stands on a command line.
        ProcessTableWatch watch({room.inviteLink().section('#', 1).toStdString()});
        expectTaken(room.inviteLink(), Road::input);
        ASSERT_TRUE(app->waitFor(nameField));
        EXPECT_GT(watch.rounds(), 0);
        EXPECT_THAT(watch.seen(), testing::IsEmpty());
    }
    expectTaken(otherForm(room.inviteLink()), Road::argument);
    expectTaken(room.inviteLink(), Road::join);
    EXPECT_TRUE(app->find(nameField));

    // A hub invite in the application's form starts the session; the web form reaches it too.
    standin::Studio hub(*service, quietStudio());
    expectTaken(hub.inviteLink(), Road::argument);
    ASSERT_TRUE(recordsExactly(hub)) << app->log().toStdString();
    expectTaken(otherForm(hub.inviteLink()), Road::input);
    EXPECT_TRUE(recordsExactly(hub)) << "the session goes on";
}

TEST_F(LaterStart, SaysWhatTheRunningOneRefusedAndEndsWithAFailingStatus) {
    if (!startService()) return;
    launch();
    standin::Studio hub(*service, quietStudio());
    const QString key = hub.inviteLink().section('#', 1);
    const QString withoutKey = hub.inviteLink().section('#', 0, 0);

    const struct {
        QString link;
        Road road;
        std::string line;
    } refused[] = {
        {"https://room.zolvane.test/not-an-invitation", Road::input,
         "ZOLVANE did not take the link to room.zolvane.test: it is not an invitation link"},
        {"zolvane://join?invite=Zq7tK2mVx9PbR4nL&server=hub.elsewhere.test#" + key, Road::argument,
         "ZOLVANE refused the link to hub.elsewhere.test: it leads to a server that is not ZOLVANE's"},
        {withoutKey, Road::join, "it lacks its key (the part after \"#\"); the window asks for the whole link"},
    };
    for (const auto& [link, road, line] : refused) {
        const int before = app->log().count("links from the desktop: 1");
        const CommandResult handed = startAgain(link, road);
        EXPECT_EQ(handed.status, 1) << link.toStdString();
        EXPECT_THAT(handed.errors, HasSubstr(line));
        EXPECT_EQ(handed.errors.find(key.toStdString()), std::string::npos) << "the line holds no key";
        EXPECT_TRUE(spinUntil([&] { return app->log().count("links from the desktop: 1") == before + 1; }))
            << "it reached the running application";
        app->key("Escape");
    }

    const CommandResult nothing = runCommand({RunningApplication::builtProgram(), "--join", "-"}, environment(), "\n");
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.errors, "ZOLVANE: --join - reads the link from standard input, which held none\n");
}

struct Words {
    std::string language;
    QString notALink;
    QString foreign;
    QString cutShort;
    QString linkField;
    QString close;
};

class RefusedInASession : public LaterStart, public testing::WithParamInterface<Words> {};

// A link that arrives during a session never interrupts it; one that is refused is said in the session's window,
// in the words of the main screen, and the later start that brought it fails.
TEST_P(RefusedInASession, IsSaidInTheSessionsWindowWhichGoesOn) {
    const std::unique_ptr<standin::Studio> session = inAHubSession(GetParam().language);
    if (!session) return;
    standin::Studio& hub = *session;

    EXPECT_EQ(startAgain("https://room.zolvane.test/not-an-invitation", Road::input).status, 1);
    ASSERT_TRUE(app->waitFor(Wanted::containing(GetParam().notALink)));
    app->saveScreenshot("refused-in-session-" + GetParam().language);
    app->click(Wanted(GetParam().close).withRole("push button"));
    ASSERT_TRUE(app->waitUntilGone(Wanted::containing(GetParam().notALink)));

    EXPECT_EQ(startAgain("zolvane://join?invite=Zq7tK2mVx9PbR4nL&server=hub.elsewhere.test#" +
                             hub.inviteLink().section('#', 1),
                         Road::argument)
                  .status,
              1);
    ASSERT_TRUE(app->waitFor(Wanted::containing(GetParam().foreign)));
    app->saveScreenshot("refused-foreign-in-session-" + GetParam().language);
    EXPECT_FALSE(app->find(Wanted::containing("Your name"))) << "no join card over the session";
    app->click(Wanted(GetParam().close).withRole("push button"));
    ASSERT_TRUE(app->waitUntilGone(Wanted::containing(GetParam().foreign)));

    // An invitation without its key, in either form: the session's window says what the link card would.
    for (const QString& cut : {hub.inviteLink().section('#', 0, 0), otherForm(hub.inviteLink()).section('#', 0, 0)}) {
        EXPECT_EQ(startAgain(cut, Road::join).status, 1);
        ASSERT_TRUE(app->waitFor(Wanted::containing(GetParam().cutShort)));
        EXPECT_FALSE(app->find(Wanted(GetParam().linkField).withRole("text"))) << "no link card over the session";
        app->saveScreenshot("refused-cut-short-in-session-" + GetParam().language);
        app->click(Wanted(GetParam().close).withRole("push button"));
        ASSERT_TRUE(app->waitUntilGone(Wanted::containing(GetParam().cutShort)));
    }
    EXPECT_TRUE(recordsExactly(hub)) << "the session goes on";
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, RefusedInASession,
                         testing::Values(Words{"en", "That doesn’t look like an invitation link.",
                                               "This link leads to a server that isn’t ZOLVANE’s.",
                                               "The link is cut short.", "Invitation link", "Close"},
                                         Words{"ru", "Это не похоже на ссылку-приглашение.",
                                               "Эта ссылка ведёт не на сервер ZOLVANE.", "Ссылка обрезана.",
                                               "Ссылка-приглашение", "Закрыть"}),
                         [](const testing::TestParamInfo<Words>& info) { return info.param.language; });

struct InRoomWords {
    std::string language;
    QString name;
    QString refused;
    QString close;
};

class AnotherRoomInARoomSession : public LaterStart, public testing::WithParamInterface<InRoomWords> {};

// Nothing replaces a room's session: another room's invitation is not opened, and not in silence, since the later
// start that brought it is told so and fails, and the session's window says it.
TEST_P(AnotherRoomInARoomSession, IsNotOpenedAndTheSessionsWindowAndTheLaterStartSaySo) {
    if (!startService()) return;
    language = GetParam().language;
    standin::StudioOptions inRoom = quietStudio();
    inRoom.way = Way::room;
    standin::Studio room(*service, inRoom);
    standin::StudioOptions waits = inRoom;
    waits.admitsAtOnce = false;
    standin::Studio other(*service, waits);
    launch({"--join", room.inviteLink().toStdString()});
    const Wanted nameField = Wanted(GetParam().name).withRole("text");
    ASSERT_TRUE(app->waitFor(nameField));
    app->click(nameField);
    app->type("Maria");
    app->key("Return");
    ASSERT_TRUE(recordsExactly(room)) << app->log().toStdString();

    const CommandResult handed = startAgain(other.inviteLink(), Road::input);
    EXPECT_EQ(handed.status, 1) << handed.errors;
    EXPECT_THAT(handed.errors, HasSubstr("it is in a room's session; to go there instead, leave the session and open "
                                         "the link again"));
    EXPECT_EQ(handed.errors.find(other.inviteLink().section('#', 1).toStdString()), std::string::npos);
    ASSERT_TRUE(app->waitFor(Wanted::containing(GetParam().refused)));
    EXPECT_TRUE(app->waitForLog("invite link: the performer is in a room's session — not opened"));
    app->saveScreenshot("other-room-in-room-session-" + GetParam().language);
    EXPECT_FALSE(app->find(nameField)) << "no join card over the session";
    EXPECT_TRUE(other.waitingGuests().isEmpty());
    app->click(Wanted(GetParam().close).withRole("push button"));
    ASSERT_TRUE(app->waitUntilGone(Wanted::containing(GetParam().refused)));

    // The room of the session, once more, only brings the window to the front.
    expectTaken(room.inviteLink(), Road::input);
    EXPECT_TRUE(recordsExactly(room)) << "the session goes on";
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, AnotherRoomInARoomSession,
    testing::Values(InRoomWords{"en", "Your name", "Another room’s invitation came, and wasn’t opened.", "Close"},
                    InRoomWords{"ru", "Ваше имя", "Пришло приглашение в другую комнату, оно не открыто.", "Закрыть"}),
    [](const testing::TestParamInfo<InRoomWords>& info) { return info.param.language; });

struct OfferWords {
    std::string language;
    QString name;
    QString offered;
    QString switchTo;
    QString saved; ///< of the plate that says that the producer has a take
    QString cancel;
};

class RoomLinkInAHubSession : public LaterStart, public testing::WithParamInterface<OfferWords> {};

// A hub's web link has a room link's shape, yet no join card covers a hub session: the running invitation's own web
// form brings the window to the front, and a room's invitation waits in the invite bar, whose Switch opens its card
// while the session goes on.
TEST_P(RoomLinkInAHubSession, OpensNoCardOverTheTake) {
    const std::unique_ptr<standin::Studio> session = inAHubSession(GetParam().language);
    if (!session) return;
    standin::Studio& hub = *session;
    const Wanted nameField = Wanted(GetParam().name).withRole("text");

    // As the hub publishes it, without the https port, and with it.
    const QString ownWebForm = otherForm(hub.inviteLink());
    ASSERT_TRUE(ownWebForm.contains(":443/"));
    for (const QString& form : {QString(ownWebForm).replace(":443/", "/"), ownWebForm}) {
        const int before = app->log().count("invite link: the same as the running session — window to front");
        expectTaken(form, Road::input);
        EXPECT_EQ(app->log().count("invite link: the same as the running session — window to front"), before + 1);
        EXPECT_FALSE(app->find(nameField)) << "no join card over the session";
        EXPECT_FALSE(app->find(Wanted::containing(GetParam().offered)));
    }

    standin::StudioOptions inRoom = quietStudio();
    inRoom.way = Way::room;
    inRoom.admitsAtOnce = false;
    standin::Studio room(*service, inRoom);
    expectTaken(room.inviteLink(), Road::input,
                "ZOLVANE offered the link to " + QUrl(room.inviteLink()).host().toStdString() + " " + kOffered);
    ASSERT_TRUE(app->waitFor(Wanted::containing(GetParam().offered)));
    app->saveScreenshot("room-link-in-hub-session-" + GetParam().language);
    EXPECT_FALSE(app->find(nameField)) << "no join card over the session";
    EXPECT_TRUE(room.waitingGuests().isEmpty());

    const Wanted switchButton = Wanted(GetParam().switchTo).withRole("push button");
    ASSERT_TRUE(spinUntil([&] { return app->control(switchButton).enabled; }));
    // The plate above the bar moves it up when it goes: a click aimed while it is still there would miss.
    ASSERT_TRUE(app->waitUntilGone(Wanted::containing(GetParam().saved)));
    app->click(switchButton);
    ASSERT_TRUE(app->waitFor(nameField));
    app->click(Wanted(GetParam().cancel).withRole("push button"));
    ASSERT_TRUE(app->waitUntilGone(nameField));
    EXPECT_TRUE(recordsExactly(hub)) << "the session goes on";
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, RoomLinkInAHubSession,
    testing::Values(OfferWords{"en", "Your name", "You have a new session invitation", "Switch", "has take", "Cancel"},
                    OfferWords{"ru", "Ваше имя", "Пришло новое приглашение в сессию", "Перейти", "сохранён", "Отмена"}),
    [](const testing::TestParamInfo<OfferWords>& info) { return info.param.language; });

} // namespace
} // namespace zv::test
