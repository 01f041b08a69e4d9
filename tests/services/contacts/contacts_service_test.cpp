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
    if (!startPinnedPair()) return;

    EXPECT_EQ(eventsOf<contacts_event::CardPinned>(artist), (std::vector{contacts_event::CardPinned{producer.id}}));
    EXPECT_EQ(routes->fromRoomReports(artist.id).size(), 1);
    ASSERT_TRUE(spinUntil([&] { return !artist.contacts->recents().empty(); }));
    EXPECT_EQ(artist.contacts->recents()[0].id, producer.id);
    EXPECT_THAT(artist.lines, testing::Contains("contacts: card pinned"));

    launch(artist);
    EXPECT_TRUE(artist.keys->canCall(producer.id));
    EXPECT_EQ(artist.contacts->pendingUploads(), 0u);
}

/// The artist calls the producer, who hosts the call's room; the artist follows the room it joins.
struct PlacedCall {
    std::shared_ptr<ZVRoomHost> callRoom;
    std::shared_ptr<ZVRoomGuest> guest;
    QString callID;
};

class ContactsCalls : public ContactsService {
protected:
    [[nodiscard]] std::optional<PlacedCall> placeAcceptedCall() {
        launch(artist);
        launch(producer);
        if (!online(artist) || !online(producer)) return std::nullopt;
        shareLinkSession();
        PlacedCall call{openRoom(), makeGuest(), {}};
        call.callRoom->setAdmitsSealedGuests(true);
        artist.contacts->follow(*call.guest);
        await(artist.contacts->callHosted(producer.id, std::make_shared<ZVRoomCallGuest>(*call.guest), "Artist"));
        if (!spinUntil([&] { return artist.contacts->outgoing()->state == ZVCallState::ringing; })) return std::nullopt;
        if (!spinUntil([&] { return producer.contacts->incoming().size() == 1; })) return std::nullopt;
        const ZVIncomingCall ringing = producer.contacts->incoming()[0];
        EXPECT_EQ(ringing.fromID, artist.id);
        EXPECT_TRUE(ringing.calleeHosts);
        call.callID = ringing.callID;
        const auto host =
            std::make_shared<ZVRoomCallHost>(*call.callRoom, QStringList{Service::kHub}, [this] { return secret; });
        await(producer.contacts->acceptHosting(ringing.callID, host));
        if (!spinUntil([&] { return !eventsOf<contacts_event::Joined>(artist).empty(); })) return std::nullopt;
        if (!spinUntil([&] { return call.guest->phase() == ZVRoomPhase::admitted; })) return std::nullopt;
        return call;
    }

    [[nodiscard]] bool artistSent(const char* type) {
        return spinUntil([&] {
            const auto sent = routes->receivedFrom(artist.id);
            return std::ranges::any_of(sent, [&](const auto& m) { return m.value("type", "") == type; });
        });
    }
};

TEST_F(ContactsCalls, AnOutgoingCallRingsIsAcceptedAndBecomesASessionThatTheServiceCannotOpen) {
    if (!startContacts()) return;
    const auto call = placeAcceptedCall();
    ASSERT_TRUE(call) << artist.lines.join('\n').toStdString();
    EXPECT_EQ(artist.contacts->activeCallID(), call->callID);
    EXPECT_EQ(artist.contacts->outgoing()->state, ZVCallState::accepted);
    EXPECT_TRUE(producer.contacts->selfInSession());
    // The followed room let the artist in: the producer's list shows the artist in a session.
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->selfInSession(); }));
    ASSERT_TRUE(spinUntil([&] {
        const auto& list = producer.contacts->contacts();
        return !list.empty() && list[0].status == ZVContactStatus::inSession;
    }));

    const QByteArray seen = routes->everythingSeen();
    EXPECT_FALSE(seen.contains(ZVRoomSecret::hex(secret).toUtf8()));
    EXPECT_FALSE(seen.contains(secret.toBase64()));
    EXPECT_FALSE(seen.contains(call->callRoom->link()->token.toUtf8()));

    // Quitting during the call hangs up, within the time it is given.
    artist.contacts->sessionOverBeforeExit("выход", 0.5);
    EXPECT_TRUE(artistSent("hangup"));
    ASSERT_TRUE(spinUntil([&] { return !eventsOf<contacts_event::CallEnded>(producer).empty(); }));
    EXPECT_FALSE(artist.contacts->activeCallID());
    EXPECT_FALSE(artist.contacts->selfInSession());
}

TEST_F(ContactsCalls, ACallFromTheProducerRingsHereAndItsAcceptJoinsTheProducersRoom) {
    if (!startPinnedPair()) return;

    const auto callRoom = std::make_shared<ZVRoomHost>(*account, transport, std::make_shared<ZVMemorySecureStore>(),
                                                       Service::kHub, clock, log);
    callRoom->nameSecret = [this] { return secret; };
    callRoom->setAdmitsSealedGuests(true);
    const auto host =
        std::make_shared<ZVRoomCallHost>(*callRoom, QStringList{Service::kHub}, [this] { return secret; });
    await(producer.contacts->call(artist.id, host));
    ASSERT_TRUE(callRoom->calleeKey);

    ASSERT_TRUE(spinUntil([&] { return artist.contacts->incoming().size() == 1; }));
    const ZVIncomingCall ringing = artist.contacts->incoming()[0];
    EXPECT_EQ(ringing.fromID, producer.id);
    EXPECT_EQ(ringing.fromName, "Producer");
    EXPECT_FALSE(ringing.calleeHosts);
    EXPECT_EQ(eventsOf<contacts_event::IncomingCall>(artist).size(), 1u);

    const auto guest = makeGuest();
    await(artist.contacts->accept(ringing.callID, std::make_shared<ZVRoomCallGuest>(*guest), "Artist"));
    EXPECT_EQ(artist.contacts->activeCallID(), ringing.callID);
    EXPECT_TRUE(artist.contacts->incoming().empty());
    // The sealed name carries the admit key, so the producer's room marks and admits the callee by itself.
    ASSERT_TRUE(spinUntil([&] { return guest->phase() == ZVRoomPhase::admitted; }));
    EXPECT_FALSE(callRoom->calleeKey); // spent on the callee
    EXPECT_TRUE(std::ranges::any_of(lines, [](const QString& line) { return line.contains("вызванный по звонку"); }));
    ASSERT_TRUE(spinUntil([&] { return producer.contacts->outgoing()->state == ZVCallState::accepted; }));
    EXPECT_TRUE(producer.contacts->selfInSession());
    EXPECT_FALSE(routes->everythingSeen().contains(callRoom->link()->token.toUtf8()));
}

TEST_F(ContactsCalls, TheEndOfTheCallsRoomEndsTheCall) {
    if (!startContacts()) return;
    const auto call = placeAcceptedCall();
    ASSERT_TRUE(call) << artist.lines.join('\n').toStdString();
    call->callRoom->end();
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->outgoing()->state == ZVCallState::ended; }));
    EXPECT_THAT(artist.lines, testing::Contains(QString("call: конец сессии (комната кончилась)")));
    EXPECT_TRUE(artistSent("hangup"));
    EXPECT_FALSE(artist.contacts->selfInSession());
    EXPECT_FALSE(artist.contacts->activeCallID());
}

TEST_F(ContactsService, ACalleeThatNeverAnswersIsMissedAfterAMinute) {
    if (!startPinnedPair()) return;

    const auto guest = makeGuest();
    await(artist.contacts->callHosted(producer.id, std::make_shared<ZVRoomCallGuest>(*guest), "Artist"));
    ASSERT_TRUE(spinUntil([&] { return artist.contacts->outgoing()->state == ZVCallState::ringing; }));
    const double ringingSince = clock.now();
    ASSERT_TRUE(passTimeUntil(70, [&] { return artist.contacts->outgoing()->state == ZVCallState::missed; }));
    EXPECT_NEAR(clock.now() - ringingSince, ZVContacts::ringingTimeout, 1.5);
    EXPECT_FALSE(artist.contacts->outgoing()->failure);
}

TEST_F(ContactsService, ACallThatTheServiceNeverConfirmsEndsOfflineAfterTwoRetries) {
    if (!startPinnedPair()) return;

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
    // The first retry waits a second of the service's clock; the new connection takes real time.
    EXPECT_TRUE(passTimeUntil(
        5, [&] { return artist.contacts->connection() == ZVPresenceConnection::online(); }, std::chrono::seconds(2)))
        << artist.lines.join('\n').toStdString();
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
    if (!startPinnedPair()) return;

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

namespace zv::test {
namespace {

class CallRooms : public ContactsFixture {};

TEST_F(CallRooms, AHostedCallRoomGivesItsOwnSecretAndIsEndedWhenItCannotBeJoined) {
    if (!startContacts()) return;
    const auto makeHost = [&] {
        auto host = std::make_shared<ZVRoomHost>(*account, transport, std::make_shared<ZVMemorySecureStore>(),
                                                 Service::kHub, clock, log);
        host->nameSecret = [this] { return secret; };
        return host;
    };
    const auto host = makeHost();
    ZVRoomCallHost callHost(*host, {Service::kHub}, [this] { return secret; });
    const auto created = await(callHost.createCallRoom());
    EXPECT_EQ(created.room, host->room());
    EXPECT_EQ(created.join.host, Service::kHub);
    EXPECT_EQ(created.join.token, host->link()->token);
    EXPECT_EQ(created.join.secret, secret);
    EXPECT_FALSE(created.join.callKey);
    callHost.expectCallee(QByteArray(32, 'k'));
    EXPECT_EQ(host->calleeKey, QByteArray(32, 'k'));
    callHost.expectCallee(std::nullopt);
    EXPECT_FALSE(host->calleeKey);
    await(callHost.closeCallRoom());
    await(callHost.closeCallRoom());

    const auto refused = [&](QStringList allowed, ZVRoomCallHost::Secret secretOf) {
        const auto other = makeHost();
        ZVRoomCallHost callOther(*other, std::move(allowed), std::move(secretOf));
        EXPECT_THAT([&] { (void)await(callOther.createCallRoom()); },
                    failsWith(ZVRoomError(ZVRoomError::Kind::protocolError)));
        EXPECT_TRUE(spinUntil([&] { return other->phase().kind == ZVRoomPhase::ended; }));
    };
    bool asked = false;
    refused({"elsewhere.test"}, [&] {
        asked = true;
        return std::optional(secret);
    });
    EXPECT_FALSE(asked);
    refused({Service::kHub}, [] { return std::nullopt; });
}

} // namespace
} // namespace zv::test
