#include "app/artist_call_guest.h"

#include "services/contacts/contacts_types.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Screen = GuestJoin::Screen;
using test::drain;

struct ScriptedRoom : ArtistRoomBackend {
    Task<> join(ZVRoomInvite invite, QString name) override {
        joins << invite.token + " as " + name;
        const Promise<> pending = answer = Promise<>();
        co_await pending;
    }
    void bye() override { joins << "bye"; }
    void setOnEvent(RoomEventHandler handler) override { tell = std::move(handler); }
    Task<> notifyUpdating(ZVRoomInvite, QString) override { co_return; }

    QStringList joins;
    Promise<> answer;
    RoomEventHandler tell;
};

ZVRoomInvite callRoom(const QString& token) {
    return {.host = "eu1.zolvane.invalid", .token = token, .secret = QByteArray(32, 'k')};
}

struct CallGuest : testing::Test {
    const std::shared_ptr<ScriptedRoom> room = std::make_shared<ScriptedRoom>();
    GuestJoin join{room, [](const QString&) {}};
    int givenUp = 0;
    ArtistCallGuest guest{join, [this] { ++givenUp; }};
    TaskScope tasks;
    std::optional<std::optional<ZVContactsError::Kind>> outcome; ///< None while the join runs; then its error.

    void call(const QString& token, const QString& name = "Maria") {
        outcome.reset();
        tasks.startNow([this, token, name]() -> Task<> {
            try {
                co_await guest.joinCall(callRoom(token), name);
                outcome.emplace(std::nullopt);
            } catch (const ZVContactsError& error) {
                outcome.emplace(error.kind);
            }
        });
        drain();
    }
};

TEST_F(CallGuest, JoinsOnceTheRoomTakesTheGuestAndEndsTheCallWhenTheWaitIsGivenUp) {
    call("call1");
    EXPECT_EQ(join.screen(), Screen::joining);
    EXPECT_FALSE(outcome) << "a join under way is no outcome yet";
    room->answer.resolve();
    drain();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_EQ(room->joins, QStringList{"call1 as Maria"});

    join.cancel();
    drain();
    EXPECT_EQ(givenUp, 1);
    join.arrived("https://eu1.zolvane.invalid/j/abcdefgh#" + QString(64, 'a'));
    join.cancel();
    drain();
    EXPECT_EQ(givenUp, 1) << "a later join is not the call's";
}

TEST_F(CallGuest, AnAdmittedCallIsLeftToTheSessionsEnd) {
    call("call1");
    room->tell(RoomEvent::Admitted{});
    room->answer.resolve();
    drain();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, std::nullopt);
    join.leave();
    drain();
    EXPECT_EQ(givenUp, 0);
}

TEST_F(CallGuest, AFailedOrIgnoredJoinIsNoJoin) {
    call("call1");
    room->answer.reject(ZVRoomError(ZVRoomError::Kind::offline));
    drain();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ZVContactsError::Kind::offline);
    EXPECT_EQ(join.screen(), Screen::none) << "the card of a hung-up call offers nothing";

    call("call2");
    room->answer.reject(ZVRoomError(ZVRoomError::Kind::badInvite));
    drain();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ZVContactsError::Kind::offline);
    EXPECT_EQ(join.screen(), Screen::inactive) << "the card still says why";

    call("call3");
    room->answer.resolve();
    drain();
    call("call4");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ZVContactsError::Kind::callActive) << "the guest join ignores a second room";
    EXPECT_EQ(room->joins.size(), 3);
    EXPECT_EQ(givenUp, 0) << "the first call's wait goes on";
}

TEST_F(CallGuest, WithoutANameItWaitsForThePerformerToJoinOrGiveUp) {
    call("call1", " ");
    EXPECT_EQ(join.screen(), Screen::name);
    EXPECT_FALSE(outcome);
    join.name = "Masha";
    join.join();
    drain();
    room->answer.resolve();
    drain();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_EQ(room->joins, QStringList{"call1 as Masha"});

    join.cancel();
    drain();
    call("call2", "");
    join.cancel();
    drain();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ZVContactsError::Kind::offline);
}

TEST_F(CallGuest, AnInviteWithoutItsKeyIsRefused) {
    tasks.startNow([this]() -> Task<> {
        try {
            co_await guest.joinCall({.host = "eu1.zolvane.invalid", .token = "call1"}, "Maria");
            outcome.emplace(std::nullopt);
        } catch (const ZVContactsError& error) {
            outcome.emplace(error.kind);
        }
    });
    drain();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ZVContactsError::Kind::noKey);
    EXPECT_EQ(join.screen(), Screen::none);
}

} // namespace
} // namespace zv
