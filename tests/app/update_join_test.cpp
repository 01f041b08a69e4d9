// Update-and-join as the application wires it: the ticket that carries the join across the update, and what the
// join card is told while the update runs. The update itself, and the restart, are shown on a real install.

#include "app/app_session.h"
#include "runtime/clock.h"
#include "services/room/room_secret.h"
#include "support/qt/spin.h"
#include "support/system/private_bus.h"
#include "support/system/private_keyring.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Join = GuestJoin::UpdateState;

/// One bus for the process: the application keeps its connection to the first session bus that it meets.
const test::PrivateBus& bus() {
    static const test::PrivateBus shared;
    return shared;
}

TEST(UpdateAndJoin, TheJoinCardFollowsEveryStateOfTheUpdate) {
    const struct {
        UpdateNowState given;
        Join shown;
    } cases[] = {
        {UpdateNowState::checking(), Join::checking},
        {UpdateNowState::downloading(std::nullopt), Join::downloading},
        {UpdateNowState::downloading(0.42), {Join::downloading, 0.42}},
        {UpdateNowState::installing(), Join::installing},
        {UpdateNowState::failed(), Join::failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppSession::joinProgress(c.given), c.shown) << c.given.description().toStdString();
}

TEST(UpdateAndJoin, AFailedUpdateDropsItsTicketAndTheNextStartJoinsFromASavedOne) {
    const test::PrivateKeyring keyring(bus());
    UserDefaults defaults;
    const QStringList arguments{"PerformerApp", "--sim-card"};
    const ZVRoomInvite invite{.host = "127.0.0.1", .token = "abcdefghijkl", .secret = ZVRoomSecret::generate().value()};
    const UpdateJoinTicket ticket = UpdateJoinTicket::of(invite, "Mila", systemClock().now());
    {
        AppSession session(arguments, QProcessEnvironment(), defaults);
        // A build tree cannot update itself, so the update fails at once.
        session.guest.onUpdateAndJoin(ticket);
        EXPECT_FALSE(session.updateJoin.take()) << "the next start would try to join again";

        session.updateJoin.save(ticket);
    }
    AppSession next(arguments, QProcessEnvironment(), defaults);
    next.joinAfterUpdate();
    EXPECT_EQ(next.guest.screen(), GuestJoin::Screen::joining);
    EXPECT_EQ(next.guest.name(), "Mila");
    EXPECT_FALSE(next.updateJoin.take()) << "a ticket is used once";
}

TEST(ResumeAfterRestart, ARoomLinkOfTheLaunchIsNotHiddenByTheSavedSession) {
    const test::PrivateKeyring keyring(bus());
    UserDefaults defaults;
    const QStringList arguments{"PerformerApp", "--sim-card"};
    const QString saved = "zolvane://join?invite=abcdefgh&server=hub.zolvane.invalid:9#" +
                          ZVRoomSecret::hex(ZVRoomSecret::generate().value());
    {
        AppSession session(arguments, QProcessEnvironment(), defaults);
        session.resume.remember(saved);
    }
    AppSession plain(arguments, QProcessEnvironment(), defaults);
    plain.resumeAfterRestart();
    ASSERT_TRUE(plain.link()) << "the saved session comes back on a plain start";
    EXPECT_EQ(plain.link()->joinURL(), saved);

    AppSession linked(arguments, QProcessEnvironment(), defaults);
    linked.open("https://eu1.zolvane.invalid/j/abcdefgh#" + QString(64, 'a'));
    linked.resumeAfterRestart();
    EXPECT_FALSE(linked.link());
    EXPECT_TRUE(linked.guest.showsCard());
}

TEST(ResumeAfterRestart, ASavedSessionOnAServerOutsideTheServiceIsDropped) {
    const test::PrivateKeyring keyring(bus());
    UserDefaults defaults;
    const QStringList arguments{"PerformerApp", "--sim-card"};
    {
        AppSession earlier(arguments, QProcessEnvironment(), defaults);
        earlier.resume.remember("zolvane://join?invite=abcdefgh&server=elsewhere.example:9#" +
                                ZVRoomSecret::hex(ZVRoomSecret::generate().value()));
    }
    AppSession session(arguments, QProcessEnvironment(), defaults);
    session.resumeAfterRestart();
    EXPECT_FALSE(session.link());
    EXPECT_FALSE(session.resume.pending());
    EXPECT_TRUE(session.isIdle()) << "the main screen, not a session that is never coming";
}

} // namespace
} // namespace zv
