// The contacts service against the stand-in service: presence, key cards from a shared room, calls.

#include "services/contacts/contacts_fixture.h"
#include "support/rooms/room_service_fixture.h"

namespace zv::test {
namespace {

using CKind = ZVContactsError::Kind;

template <class Call>
std::optional<CKind> contactsErrorOf(Call call) {
    try {
        call();
    } catch (const ZVContactsError& error) {
        return error.kind;
    }
    return std::nullopt;
}

class ContactsService : public ContactsFixture {};

TEST_F(ContactsService, FollowsTheStatusOfContactsAndRefusesACallBeforeASharedSession) {
    if (!startContacts()) return;
    routes->befriend(producer.id, artist.id);
    launch(artist);
    ASSERT_TRUE(online(artist));
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->contacts().size() == 1; }));
    EXPECT_EQ(artist.contacts->contacts()[0].status, ZVContactStatus::offline);

    launch(producer);
    ASSERT_TRUE(spinUntil([&] {
        return !artist.contacts->contacts().empty() && artist.contacts->contacts()[0].status == ZVContactStatus::online;
    }));

    const auto guest = makeGuest();
    const auto refused = contactsErrorOf(
        [&] { await(artist.contacts->callHosted(producer.id, std::make_shared<ZVRoomCallGuest>(*guest), "Artist")); });
    EXPECT_EQ(refused, CKind::noKey);
    EXPECT_EQ(ZVContactsError(CKind::noKey).description(), "contacts: no key");
    EXPECT_FALSE(artist.contacts->outgoing());
    for (const auto& message : routes->receivedFrom(artist.id)) EXPECT_NE(message.value("type", ""), "call");

    producer.contacts->stop();
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->contacts()[0].status == ZVContactStatus::offline; }));
}

TEST_F(ContactsService, PinsBothSidesAfterALinkSessionAlsoAfterARestart) {
    if (!startContacts()) return;
    launch(artist);
    launch(producer);
    ASSERT_TRUE(online(artist) && online(producer));
    shareLinkSession();

    EXPECT_EQ(eventsOf<contacts_event::CardPinned>(artist), (std::vector{contacts_event::CardPinned{producer.id}}));
    EXPECT_EQ(routes->fromRoomReports(artist.id).size(), 1);
    ASSERT_TRUE(spinUntil([&] { return !artist.contacts->recents().empty(); }));
    EXPECT_EQ(artist.contacts->recents()[0].id, producer.id);
    EXPECT_THAT(artist.lines, testing::Contains("contacts: card pinned"));

    launch(artist);
    EXPECT_TRUE(artist.keys->canCall(producer.id));
    EXPECT_EQ(artist.contacts->pendingUploads(), 0u);
}

TEST_F(ContactsService, AnOutgoingCallRingsIsAcceptedAndBecomesASessionThatTheServiceCannotOpen) {
    if (!startContacts()) return;
    launch(artist);
    launch(producer);
    ASSERT_TRUE(online(artist) && online(producer));
    shareLinkSession();

    const auto callRoom = openRoom();
    callRoom->setAdmitsSealedGuests(true);
    const auto guest = makeGuest();
    TaskScope calls;
    const Promise<> placed =
        calls.share(artist.contacts->callHosted(producer.id, std::make_shared<ZVRoomCallGuest>(*guest), "Artist"));
    await(placed);
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->outgoing()->state == ZVCallState::ringing; }));
    ASSERT_TRUE(spinUntil([&] { return producer.contacts->incoming().size() == 1; }));
    const ZVIncomingCall ringing = producer.contacts->incoming()[0];
    EXPECT_EQ(ringing.fromID, artist.id);
    EXPECT_TRUE(ringing.calleeHosts);

    const auto host =
        std::make_shared<ZVRoomCallHost>(*callRoom, QStringList{Service::kHub}, [this] { return secret; });
    await(producer.contacts->acceptHosting(ringing.callID, host));
    ASSERT_TRUE(spinUntil([&] { return !eventsOf<contacts_event::Joined>(artist).empty(); }))
        << artist.lines.join('\n').toStdString();
    EXPECT_EQ(artist.contacts->activeCallID(), ringing.callID);
    EXPECT_EQ(artist.contacts->outgoing()->state, ZVCallState::accepted);
    ASSERT_TRUE(spinUntil([&] { return guest->phase() == ZVRoomPhase::admitted; }));
    EXPECT_TRUE(producer.contacts->selfInSession());

    const QByteArray seen = routes->everythingSeen();
    EXPECT_FALSE(seen.contains(ZVRoomSecret::hex(secret).toUtf8()));
    EXPECT_FALSE(seen.contains(secret.toBase64()));
    EXPECT_FALSE(seen.contains(callRoom->link()->token.toUtf8()));

    // Quitting during the call hangs up, within the time it is given.
    artist.contacts->sessionOverBeforeExit("выход", 0.5);
    ASSERT_TRUE(spinUntil([&] {
        const auto sent = routes->receivedFrom(artist.id);
        return std::ranges::any_of(sent, [](const auto& m) { return m.value("type", "") == "hangup"; });
    }));
    ASSERT_TRUE(spinUntil([&] { return !eventsOf<contacts_event::CallEnded>(producer).empty(); }));
    EXPECT_FALSE(artist.contacts->activeCallID());
}

TEST_F(ContactsService, ACalleeThatNeverAnswersIsMissedAfterAMinute) {
    if (!startContacts()) return;
    launch(artist);
    launch(producer);
    ASSERT_TRUE(online(artist) && online(producer));
    shareLinkSession();

    const auto guest = makeGuest();
    await(artist.contacts->callHosted(producer.id, std::make_shared<ZVRoomCallGuest>(*guest), "Artist"));
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->outgoing()->state == ZVCallState::ringing; }));
    const double ringingSince = clock.now();
    ASSERT_TRUE(passTimeUntil(70, [&] { return artist.contacts->outgoing()->state == ZVCallState::missed; }));
    EXPECT_NEAR(clock.now() - ringingSince, ZVContacts::ringingTimeout, 1.5);
    EXPECT_FALSE(artist.contacts->outgoing()->failure);
}

TEST_F(ContactsService, ACallThatTheServiceNeverConfirmsEndsOfflineAfterTwoRetries) {
    if (!startContacts()) return;
    launch(artist);
    launch(producer);
    ASSERT_TRUE(online(artist) && online(producer));
    shareLinkSession();

    routes->setMute(true);
    const auto guest = makeGuest();
    await(artist.contacts->callHosted(producer.id, std::make_shared<ZVRoomCallGuest>(*guest), "Artist"));
    const double placedAt = clock.now();
    ASSERT_TRUE(passTimeUntil(45, [&] { return isFinal(artist.contacts->outgoing()->state); }));
    EXPECT_NEAR(clock.now() - placedAt, ZVContacts::ringingAckTimeout + 2 * ZVContacts::callingTimeout, 1.5);
    EXPECT_EQ(artist.contacts->outgoing()->state, ZVCallState::ended);
    EXPECT_EQ(artist.contacts->outgoing()->failure, ZVContactsError(CKind::offline));
    EXPECT_THAT(artist.lines,
                testing::Contains(QString("call: нет ringing — переподключаю статусы и повторяю call (2/2)")));
    // Every resend was the same request.
    std::set<std::string> refs;
    for (const auto& message : routes->receivedFrom(artist.id))
        if (message.value("type", "") == "call") refs.insert(message.value("ref", ""));
    EXPECT_EQ(refs.size(), 1u);
}

TEST_F(ContactsService, AMuteServiceIsLeftAfterThirtySecondsOfSilence) {
    if (!startContacts()) return;
    launch(artist);
    ASSERT_TRUE(online(artist));
    routes->setMute(true);
    const double silentSince = clock.now();
    ASSERT_TRUE(passTimeUntil(
        45, [&] { return artist.contacts->connection().kind == ZVPresenceConnection::Kind::reconnecting; }));
    EXPECT_GE(clock.now() - silentSince, ZVContacts::silenceLimit);
    EXPECT_LE(clock.now() - silentSince, ZVContacts::silenceLimit + ZVContacts::pulseInterval + 1);
    EXPECT_THAT(artist.lines, testing::Contains(QString("presence: silent, reconnecting")));
    routes->setMute(false);
    EXPECT_TRUE(passTimeUntil(5, [&] { return artist.contacts->connection() == ZVPresenceConnection::online(); }));
}

TEST_F(ContactsService, ARefusedUpgradeWithAnExpiredTokenRefreshesIt) {
    if (!startContacts()) return;
    service->accounts.expireAccessTokens();
    const auto refreshes = service->server.requests("/v1/auth/refresh").size();
    launch(artist);
    ASSERT_TRUE(online(artist));
    EXPECT_GT(service->server.requests("/v1/auth/refresh").size(), refreshes);
    EXPECT_EQ(routes->socketsOf(artist.id), 1);
}

TEST_F(ContactsService, ASubstitutedPeerIsRefusedAndHungUp) {
    if (!startContacts()) return;
    launch(artist);
    launch(producer);
    ASSERT_TRUE(online(artist) && online(producer));
    shareLinkSession();

    const auto guest = makeGuest();
    await(artist.contacts->callHosted(producer.id, std::make_shared<ZVRoomCallGuest>(*guest), "Artist"));
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->outgoing()->state == ZVCallState::ringing; }));
    const QString callID = *artist.contacts->outgoing()->callID;
    routes->inject(artist.id, {{"type", "accepted"},
                               {"call_id", callID.toStdString()},
                               {"room", "some-room"},
                               {"invite", "AAAA"},
                               {"peer", {{"id", "someone-else"}}}});
    ASSERT_TRUE(spinUntil([&] { return isFinal(artist.contacts->outgoing()->state); }));
    EXPECT_EQ(artist.contacts->outgoing()->failure, ZVContactsError(CKind::noKey));
    ASSERT_TRUE(spinUntil([&] {
        const auto sent = routes->receivedFrom(artist.id);
        return std::ranges::any_of(sent, [](const auto& m) { return m.value("type", "") == "hangup"; });
    }));
    EXPECT_EQ(guest->phase(), ZVRoomPhase::none);
}

TEST_F(ContactsService, TheOutboxSurvivesARestartWhileOffline) {
    if (!startContacts()) return;
    service->takeDown(Service::kApi);
    launch(artist);
    artist.contacts->submitFromRoom("room-while-offline");
    ASSERT_TRUE(
        spinUntil([&] { return artist.contacts->connection().kind == ZVPresenceConnection::Kind::reconnecting; }));
    EXPECT_EQ(artist.contacts->pendingUploads(), 1u);

    service->bringUp(Service::kApi);
    launch(artist);
    ASSERT_TRUE(spinUntil([&] { return routes->fromRoomReports(artist.id) == QStringList{"room-while-offline"}; }));
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->pendingUploads() == 0; }));
}

} // namespace
} // namespace zv::test
