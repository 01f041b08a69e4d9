// A later start hands its links to the application that runs, whichever form and road they take, and the running
// one's checks decide: what it refuses, the later start says on its standard error and with a failing status.

#include "e2e/app/invited.h"
#include "support/qt/spin.h"
#include "support/system/process_table_watch.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

namespace zv::test {
namespace {

using testing::HasSubstr;
using Way = standin::StudioOptions::Way;

const std::string kAlreadyRunning = "brought it to front, not starting a second instance";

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

    /// Handed over and taken: the later start ends well, saying only that the first one runs, which has the link.
    void expectTaken(const QString& link, Road road) const {
        const int before = app->log().count("links from the desktop: 1");
        const CommandResult handed = startAgain(link, road);
        EXPECT_EQ(handed.status, 0) << handed.errors;
        EXPECT_THAT(handed.errors, HasSubstr(kAlreadyRunning));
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
    QString close;
};

class RefusedInASession : public LaterStart, public testing::WithParamInterface<Words> {};

// A link that arrives during a session never interrupts it; one that is refused is said in the session's window,
// in the words of the main screen, and the later start that brought it fails.
TEST_P(RefusedInASession, IsSaidInTheSessionsWindowWhichGoesOn) {
    if (!startService()) return;
    language = GetParam().language;
    launch();
    standin::Studio hub(*service, quietStudio());
    expectTaken(hub.inviteLink(), Road::argument);
    ASSERT_TRUE(recordsExactly(hub)) << app->log().toStdString();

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
    EXPECT_TRUE(recordsExactly(hub)) << "the session goes on";
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, RefusedInASession,
                         testing::Values(Words{"en", "That doesn’t look like an invitation link.",
                                               "This link leads to a server that isn’t ZOLVANE’s.", "Close"},
                                         Words{"ru", "Это не похоже на ссылку-приглашение.",
                                               "Эта ссылка ведёт не на сервер ZOLVANE.", "Закрыть"}),
                         [](const testing::TestParamInfo<Words>& info) { return info.param.language; });

} // namespace
} // namespace zv::test
