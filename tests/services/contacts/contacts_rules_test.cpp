// The service's own rules, over a scripted transport and a manual clock.

#include "services/contacts/call_keys.h"
#include "services/contacts/link_cards.h"
#include "services/contacts/scripted_contacts.h"
#include "services/room/app_message.h"

namespace zv::test {
namespace {

using CKind = ZVContactsError::Kind;
using Conn = ZVPresenceConnection;

class ContactsRules : public ScriptedContacts {
protected:
    [[nodiscard]] std::vector<Conn> connectionEvents() const {
        std::vector<Conn> found;
        for (const auto& event : events)
            if (const auto* change = std::get_if<contacts_event::Connection>(&event)) found.push_back(change->state);
        return found;
    }
};

/// Seals anything for anybody, and opens every invite to the same room.
struct AnySealer : ZVCallInviteSealing {
    bool canCall(const QString&) override { return true; }
    QString sealInvite(const ZVRoomInvite&, const QString&, const QString&) override { return "sealed"; }
    ZVRoomInvite openInvite(const QString&, const QString&, const QString&) override {
        return {"rooms.test", "Token_123", QByteArray(32, 'x')};
    }
};

struct QuietGuest : ZVCallRoomGuest {
    Task<> joinCall(ZVRoomInvite, QString) override {
        ++joins;
        co_return;
    }
    int joins = 0;
};

TEST_F(ContactsRules, OpeningsThatKeepFailingBackOffUpToAMinute) {
    make();
    contacts->start();
    const std::vector<double> pauses = {1, 5, 15, 45, 60, 60};
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        ASSERT_TRUE(spinUntil([&] { return transport->openedAt.size() == i + 1; }));
        ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == pauses[i]; })) << i;
        EXPECT_EQ(contacts->connection(), Conn::reconnecting(static_cast<int>(i + 1)));
        clock.advance(pauses[i]);
    }
    ASSERT_TRUE(spinUntil([&] { return transport->openedAt.size() == 7; }));
    ASSERT_TRUE(spinUntil([&] { return countOf("presence: connect failed (offline)") == 7; }));
    const auto changes = connectionEvents();
    ASSERT_GE(changes.size(), 7u);
    EXPECT_EQ(
        std::vector(changes.begin(), changes.begin() + 7),
        (std::vector<Conn>{Conn::connecting(), Conn::reconnecting(1), Conn::reconnecting(2), Conn::reconnecting(3),
                           Conn::reconnecting(4), Conn::reconnecting(5), Conn::reconnecting(6)}));

    // A reconnect cuts the back-off short and starts counting again.
    ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == 60.0; }));
    contacts->reconnectNow();
    ASSERT_TRUE(spinUntil([&] { return transport->openedAt.size() == 8; }));
    ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == 1.0; }));
    EXPECT_THAT(connectionEvents(), testing::Contains(Conn::connecting()).Times(2));
}

TEST_F(ContactsRules, WithoutAConnectionMessagesAreLoggedAsNotSentAndDropped) {
    make();
    EXPECT_THROW(await(contacts->send({{"type", "state"}, {"in_session", true}, {"hosts_calls", true}})),
                 ZVContactsError);
    contacts->sendNow({{"type", "call"}, {"to", "bob"}, {"host", "callee"}, {"ref", "r"}});
    contacts->sendNow({{"type", "ping"}});
    EXPECT_EQ(lines, (QStringList{"presence: -> state in_session:true hosts_calls — не отправлено: нет соединения",
                                  "presence: -> call host:callee — не отправлено: нет соединения"}));
}

TEST_F(ContactsRules, ARefusedSessionStopsPresence) {
    make();
    transport->openings.emplace_back(ZVAccountError(ZVAccountError::Kind::sessionRevoked));
    contacts->start();
    ASSERT_TRUE(spinUntil([&] { return countOf("presence: refused sessionRevoked, stopped") == 1; }));
    EXPECT_EQ(contacts->connection(), Conn::stopped());
    drain();
    EXPECT_EQ(transport->openedAt.size(), 1u);
    EXPECT_FALSE(clock.nextTimerIn());
}

TEST_F(ContactsRules, ADroppedConnectionComesBackAfterOneSecond) {
    const auto first = startOnline();
    const auto second = transport->willOpen();
    first->close();
    ASSERT_TRUE(spinUntil([&] { return contacts->connection() == Conn::reconnecting(1); }));
    EXPECT_EQ(countOf("presence: dropped"), 1);
    ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == 1.0; }));
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return contacts->connection() == Conn::online(); }));
}

TEST_F(ContactsRules, ReadsOnlyObjectsWithATypeAndAppliesPresence) {
    transport->contacts = {{.id = "a", .name = "Ann"}, {.id = "b", .name = "Bob", .status = ZVContactStatus::online}};
    const auto socket = startOnline();
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts().size() == 2; }));
    // Presence had told nothing of them when the list came: its own statuses stand.
    EXPECT_EQ(contacts->contacts()[1].status, ZVContactStatus::online);

    const int before = countOf("presence: unreadable message");
    for (const char* text : {"not json", "[1]", R"({"kind":"x"})", R"({"type":3})"}) contacts->handle(text);
    EXPECT_EQ(countOf("presence: unreadable message"), before + 4);
    contacts->handle(R"({"type":"Status","user":"a","status":"online"})");
    EXPECT_EQ(contacts->contacts()[0].status, ZVContactStatus::offline);

    socket->push({{"type", "status"}, {"user", "a"}, {"status", "in_session"}});
    socket->push({{"type", "status"}, {"user", "b"}, {"status", 7}});
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts()[0].status == ZVContactStatus::inSession; }));
    EXPECT_EQ(contacts->contacts()[1].status, ZVContactStatus::offline);
}

TEST_F(ContactsRules, ReloadsCoalesceWhileOneRuns) {
    startOnline();
    ASSERT_TRUE(spinUntil([&] { return transport->lists == 1; }));
    drain();
    transport->holdLists = Promise<>();
    contacts->reload();
    ASSERT_TRUE(spinUntil([&] { return transport->lists == 2; }));
    for (int i = 0; i < 5; ++i) contacts->reload();
    const Promise<> held = *std::exchange(transport->holdLists, std::nullopt);
    held.resolve();
    ASSERT_TRUE(spinUntil([&] { return transport->lists == 3; }));
    drain();
    EXPECT_EQ(transport->lists, 3);
}

TEST_F(ContactsRules, AListThatArrivesAfterAStopIsDiscarded) {
    startOnline();
    ASSERT_TRUE(spinUntil([&] { return transport->lists == 1; }));
    drain();
    transport->contacts = {{.id = "a", .name = "Previous user's contact"}};
    transport->holdLists = Promise<>();
    contacts->reload();
    ASSERT_TRUE(spinUntil([&] { return transport->lists == 2; }));
    contacts->stop();
    transport->holdLists->resolve();
    drain();
    EXPECT_TRUE(contacts->contacts().empty());
}

TEST_F(ContactsRules, AnEditThatFinishesAfterAStopLeavesTheNextListAlone) {
    transport->contacts = {{.id = "a", .name = "Ann"}, {.id = "b", .name = "Bob", .blocked = true}};
    startOnline();
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts().size() == 2; }));
    drain();
    transport->holdEdits = Promise<>();
    TaskScope scope;
    const Promise<> blocking = scope.share(contacts->block("a"));
    const Promise<> unblocking = scope.share(contacts->unblock("b"));
    const Promise<> removing = scope.share(contacts->remove("a"));
    ASSERT_TRUE(spinUntil([&] { return transport->calls.size() == 3; }));

    // The next user signs in and sees the same two contacts as the service has them for that user.
    contacts->stop();
    startOnline();
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts().size() == 2; }));
    drain();
    const int lists = transport->lists;
    const std::vector<ZVContact> current = contacts->contacts();

    transport->holdEdits->resolve();
    ASSERT_TRUE(spinUntil([&] { return blocking.isSettled() && unblocking.isSettled() && removing.isSettled(); }));
    drain();
    EXPECT_EQ(contacts->contacts(), current);
    EXPECT_EQ(transport->lists, lists);
}

TEST_F(ContactsRules, DerivedOrdersKeepTiesAndCompareDigitsByValue) {
    transport->contacts = {{.id = "1", .name = "bob 10", .lastSessionAt = 5},
                           {.id = "2", .name = "Bob 9", .lastSessionAt = 7},
                           {.id = "3", .name = "ann", .lastSessionAt = 7},
                           {.id = "4", .name = "Cy", .blocked = true, .lastSessionAt = 9},
                           {.id = "5", .name = "Al"}};
    make();
    await(contacts->load());
    std::vector<QString> recent;
    for (const auto& c : contacts->recents()) recent.push_back(c.id);
    EXPECT_EQ(recent, (std::vector<QString>{"2", "3", "1"}));
    std::vector<QString> names;
    for (const auto& c : contacts->alphabetical()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<QString>{"Al", "ann", "Bob 9", "bob 10", "Cy"}));
}

TEST_F(ContactsRules, AnObserverRemovedDuringADeliveryIsNotCalled) {
    make();
    std::vector<int> calls;
    int second = 0;
    const int first = contacts->addObserver([&](const ZVContactsEvent&) {
        calls.push_back(1);
        contacts->removeObserver(second);
    });
    second = contacts->addObserver([&](const ZVContactsEvent&) { calls.push_back(2); });
    const int third = contacts->addObserver([&](const ZVContactsEvent&) {
        calls.push_back(3);
        contacts->removeObserver(first);
    });
    (void)third;
    contacts->handle(R"({"type":"contacts-changed"})");
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST_F(ContactsRules, OnlyAnOutcomeEndsACallAndItsWatchdogSurvivesPassingStates) {
    make(std::make_shared<AnySealer>());
    const auto socket = startOnline();
    await(contacts->callHosted("bob", std::make_shared<QuietGuest>(), "Me"));
    ASSERT_EQ(socket->sentOf("call").size(), 1u);
    EXPECT_EQ(jsonText(socket->sentOf("call")[0], "host"), "callee");

    contacts->handle(R"({"type":"call-state","state":"ringing"})");
    contacts->handle(R"({"type":"call-state","state":"accepted"})");
    EXPECT_EQ(contacts->outgoing()->state, ZVCallState::calling);
    ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == ZVContacts::ringingAckTimeout; }));
    clock.advance(ZVContacts::ringingAckTimeout);
    ASSERT_TRUE(spinUntil([&] { return contacts->outgoing()->retrying; }));

    contacts->handle(R"({"type":"ringing","call_id":"c9"})");
    EXPECT_EQ(contacts->outgoing()->state, ZVCallState::ringing);
    contacts->handle(R"({"type":"call-state","state":"busy","call_id":"c9"})");
    EXPECT_EQ(contacts->outgoing()->state, ZVCallState::busy);
    EXPECT_FALSE(contacts->outgoing()->failure);
}

TEST_F(ContactsRules, AnAnsweredCallEndsAlsoBehindAnEarlierCallThatNeverGotItsID) {
    make(std::make_shared<AnySealer>());
    const auto socket = startOnline();
    await(contacts->callHosted("bob", std::make_shared<QuietGuest>(), "Me"));
    contacts->cancelCall();
    ASSERT_EQ(contacts->outgoing()->state, ZVCallState::cancelled);
    ASSERT_FALSE(contacts->outgoing()->callID);

    socket->push({{"type", "incoming"}, {"call_id", "c2"}, {"from", {{"id", "carol"}, {"name", "Carol"}}}});
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 1; }));
    TaskScope scope;
    const Promise<> accepting = scope.share(contacts->accept("c2", std::make_shared<QuietGuest>(), "Me"));
    ASSERT_TRUE(spinUntil([&] { return socket->sentOf("accept").size() == 1; }));
    socket->push({{"type", "accepted"}, {"call_id", "c2"}, {"room", "r"}, {"invite", "x"}, {"peer", "carol"}});
    await(accepting);
    ASSERT_EQ(contacts->activeCallID(), "c2");

    contacts->handle(R"({"type":"call-state","state":"ended","call_id":"c2"})");
    EXPECT_FALSE(contacts->activeCallID());
    const auto ended = std::ranges::count_if(events, [](const ZVContactsEvent& event) {
        const auto* end = std::get_if<contacts_event::CallEnded>(&event);
        return end && end->callID == "c2";
    });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(contacts->outgoing()->state, ZVCallState::cancelled);
}

TEST_F(ContactsRules, AnInviteFromAnotherPeerThanTheCallerIsRefused) {
    make(std::make_shared<AnySealer>());
    const auto socket = startOnline();
    socket->push({{"type", "incoming"}, {"call_id", "c1"}, {"from", {{"id", "bob"}, {"name", "Bob"}}}});
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 1; }));
    const auto guest = std::make_shared<QuietGuest>();
    TaskScope scope;
    const Promise<> accepting = scope.share(contacts->accept("c1", guest, "Me"));
    ASSERT_TRUE(spinUntil([&] { return socket->sentOf("accept").size() == 1; }));
    socket->push({{"type", "accepted"}, {"call_id", "c1"}, {"room", "r"}, {"invite", "x"}, {"peer", "carol"}});
    try {
        await(accepting);
        FAIL() << "accepted";
    } catch (const ZVContactsError& error) {
        EXPECT_EQ(error.kind, CKind::noKey);
    }
    EXPECT_EQ(guest->joins, 0);
    ASSERT_TRUE(spinUntil([&] { return socket->sentOf("hangup").size() == 1; }));
    EXPECT_FALSE(contacts->activeCallID());
}

/// A room that the test speaks for.
class ScriptedCardRoom : public ZVCardRoom {
public:
    std::optional<QString> room() const override { return QString("room-12345"); }
    std::optional<ZVRoomRole> role() const override { return ZVRoomRole::artist; }
    ZVRoomPhase phase() const override { return ZVRoomPhase::admitted; }
    std::vector<ZVRoomPeer> peers() const override { return {}; }
    std::optional<QByteArray> cardSecret() const override { return secret; }
    int addObserver(RoomEventHandler handler) override {
        handler_ = std::move(handler);
        return 1;
    }
    void removeObserver(int) override { handler_ = nullptr; }
    Task<> signal(QByteArray data, std::optional<QString>) override {
        signals_ << data;
        co_return;
    }
    void deliver(const ZVRoomEvent& event) {
        if (handler_) handler_(event);
    }

    QByteArray secret = QByteArray(32, '\x44');
    QList<QByteArray> signals_;

private:
    RoomEventHandler handler_;
};

TEST_F(ContactsRules, ADisputedAccountLosesWhatItsCardPinnedInThatRoom) {
    const auto keys = std::make_shared<ZVCallKeys>(
        keyring, [] { return std::optional<QString>("me"); }, [] { return QString("my-device"); },
        QStringList{"rooms.test"}, [this] { return clock.now(); }, [](const QString&) {});
    transport->contacts = {{.id = "bob", .name = "Bob", .lastSessionAt = clock.now()}};
    make(keys);
    startOnline();
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts().size() == 1; }));

    const auto room = std::make_shared<ScriptedCardRoom>();
    const auto cards = contacts->linkCards(room);
    const auto boxFrom = [&](const QString& device) {
        ZVMemorySecureStore theirs;
        const auto card = ZVDeviceKeys::loadOrCreate(theirs, device).card("bob");
        return *ZVRoomAppMessage::card(*ZVDeviceCardBox::seal(card, room->secret, false, "room-12345"));
    };
    room->deliver(RoomEvent::Signal{"p1", ZVRoomRole::artist, boxFrom("bob-phone")});
    EXPECT_TRUE(keys->canCall("bob"));
    drain();
    EXPECT_EQ(room->signals_.size(), 1); // answered with this side's own card
    EXPECT_THAT(lines, testing::Contains(QString("contacts: card pinned")));

    room->deliver(RoomEvent::Signal{"p2", ZVRoomRole::artist, boxFrom("forged")});
    EXPECT_FALSE(keys->canCall("bob"));
    EXPECT_THAT(lines, testing::Contains(QString("contacts: card refused account_conflict")));
    room->deliver(RoomEvent::Signal{"p1", ZVRoomRole::artist, boxFrom("bob-phone")});
    EXPECT_FALSE(keys->canCall("bob"));
}

TEST_F(ContactsRules, AnAcceptThatIsNeverConfirmedFailsOfflineAndTheCallKeepsRinging) {
    const auto socket = startOnline();
    const Json incoming = {{"type", "incoming"}, {"call_id", "c1"}, {"from", {{"id", "bob"}, {"name", "Bob"}}}};
    socket->push(incoming);
    socket->push(incoming);
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 1; }));
    drain();
    EXPECT_EQ(contacts->incoming()[0].ringSeconds, 45);

    struct Guest : ZVCallRoomGuest {
        Task<> joinCall(ZVRoomInvite, QString) override { co_return; }
    };
    TaskScope scope;
    const Promise<> accepting = scope.share(contacts->accept("c1", std::make_shared<Guest>(), "Me"));
    ASSERT_TRUE(spinUntil([&] { return socket->sentOf("accept").size() == 1; }));
    EXPECT_THROW(await(contacts->accept("c1", std::make_shared<Guest>(), "Me")), ZVContactsError);
    drain();
    clock.advance(ZVContacts::acceptTimeout);
    try {
        await(accepting);
        FAIL() << "accepted";
    } catch (const ZVContactsError& error) {
        EXPECT_EQ(error.kind, CKind::offline);
    }
    EXPECT_EQ(contacts->incoming().size(), 1u);

    socket->push({{"type", "stop-ringing"}, {"call_id", "c1"}, {"reason", "cancelled"}});
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().empty(); }));
}

TEST_F(ContactsRules, AFloodOfRingsKeepsTheFirstRingingAndTheAnswerGoesThrough) {
    make(std::make_shared<AnySealer>());
    const auto socket = startOnline();
    const auto ring = [&](int number) {
        const QString id = "c" + QString::number(number);
        socket->push({{"type", "incoming"}, {"call_id", id}, {"from", {{"id", "bob"}, {"name", "Bob"}}}});
    };
    const auto ringing = [&] {
        QStringList ids;
        for (const ZVIncomingCall& call : contacts->incoming()) ids << call.callID;
        return ids.join(' ');
    };
    ring(1);
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 1; }));
    TaskScope scope;
    const Promise<> accepting = scope.share(contacts->accept("c1", std::make_shared<QuietGuest>(), "Me"));
    ASSERT_TRUE(spinUntil([&] { return socket->sentOf("accept").size() == 1; }));

    for (int number = 2; number <= 1000; ++number) ring(number);
    // Read after the flood, so that once it has ended every ring before it has been dealt with.
    socket->push({{"type", "stop-ringing"}, {"call_id", "c8"}, {"reason", "cancelled"}});
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 7; }));
    EXPECT_EQ(ringing(), "c1 c2 c3 c4 c5 c6 c7");
    EXPECT_EQ(countOf("call: уже звонят 8, новые звонки не принимаю, пока не освободится место"), 1);
    const auto rang = std::ranges::count_if(events, [](const ZVContactsEvent& event) {
        return std::holds_alternative<contacts_event::IncomingCall>(event);
    });
    EXPECT_EQ(rang, 8);

    socket->push({{"type", "accepted"}, {"call_id", "c1"}, {"room", "r"}, {"invite", "x"}, {"peer", "bob"}});
    EXPECT_NO_THROW(await(accepting));
    EXPECT_EQ(contacts->activeCallID(), "c1");
    ring(1001);
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 7; }));
    EXPECT_EQ(ringing(), "c2 c3 c4 c5 c6 c7 c1001");
}

TEST_F(ContactsRules, AnAcceptAgainAfterAReconnectWaitsItsOwnFullTime) {
    make(std::make_shared<AnySealer>());
    const auto first = startOnline();
    const Json incoming = {{"type", "incoming"}, {"call_id", "c1"}, {"from", {{"id", "bob"}, {"name", "Bob"}}}};
    first->push(incoming);
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 1; }));
    TaskScope scope;
    const Promise<> before = scope.share(contacts->accept("c1", std::make_shared<QuietGuest>(), "Me"));
    ASSERT_TRUE(spinUntil([&] { return first->sentOf("accept").size() == 1; }));

    // The connection drops before the service confirms; it still rings when the next connection says hello.
    const auto second = transport->willOpen();
    first->close();
    ASSERT_TRUE(spinUntil([&] { return before.isSettled(); }));
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return contacts->connection() == Conn::online(); }));
    second->push(incoming);
    ASSERT_TRUE(spinUntil([&] { return contacts->incoming().size() == 1; }));
    const Promise<> again = scope.share(contacts->accept("c1", std::make_shared<QuietGuest>(), "Me"));
    ASSERT_TRUE(spinUntil([&] { return second->sentOf("accept").size() == 1; }));

    // The first accept's time runs out: it has no say over the second.
    clock.advance(ZVContacts::acceptTimeout - 1);
    drain();
    EXPECT_FALSE(again.isSettled());
    second->push({{"type", "accepted"}, {"call_id", "c1"}, {"room", "r"}, {"invite", "x"}, {"peer", "bob"}});
    EXPECT_NO_THROW(await(again));
    EXPECT_EQ(contacts->activeCallID(), "c1");
}

TEST_F(ContactsRules, QuittingWaitsForTheLastMessagesOnlyAsLongAsItMay) {
    const auto socket = startOnline();
    contacts->setHostsCalls(true);
    contacts->setInSession(true);
    drain();
    EXPECT_EQ(jsonBool(socket->sentOf("state").back(), "hosts_calls"), true);

    socket->confirmation = Promise<bool>();
    contacts->sessionOverBeforeExit("выход", 0.2);
    EXPECT_THAT(lines, testing::Contains(QString("call: выход — отправка не подтвердилась за 0.2 с")));
    const Json last = socket->sentOf("state").back();
    EXPECT_EQ(jsonBool(last, "in_session"), false);
    EXPECT_FALSE(last.contains("hosts_calls"));
    EXPECT_FALSE(contacts->selfInSession());

    // Without a session nothing is said at all.
    const auto sent = socket->sent.size();
    contacts->sessionOverBeforeExit("выход", 0.2);
    drain();
    EXPECT_EQ(socket->sent.size(), sent);
}

TEST_F(ContactsRules, QuittingWhileAPlacedCallRingsCancelsItBeforeReturning) {
    make(std::make_shared<AnySealer>());
    const auto socket = startOnline();
    await(contacts->callHosted("bob", std::make_shared<QuietGuest>(), "Me"));
    contacts->handle(R"({"type":"ringing","call_id":"c9"})");
    ASSERT_EQ(contacts->outgoing()->state, ZVCallState::ringing);

    contacts->sessionOverBeforeExit("выход", 0.2);
    ASSERT_EQ(socket->sentOf("cancel").size(), 1u) << "sent before the process ends, not left for a later turn";
    EXPECT_EQ(jsonText(socket->sentOf("cancel")[0], "call_id"), "c9");
    EXPECT_EQ(contacts->outgoing()->state, ZVCallState::cancelled);
    drain();
    EXPECT_EQ(socket->sentOf("cancel").size(), 1u);
}

TEST_F(ContactsRules, AReportQueuedWhileADrainWaitsIsKept) {
    make();
    transport->holdReports = Promise<>();
    contacts->submitFromRoom("room-first");
    ASSERT_TRUE(spinUntil([&] { return transport->calls.contains("from-room room-first"); }));
    contacts->submitFromRoom("room-meanwhile");
    const Promise<> held = *std::exchange(transport->holdReports, std::nullopt);
    held.resolve();
    ASSERT_TRUE(spinUntil([&] { return contacts->pendingUploads() == 1; }));
    drain();
    EXPECT_EQ(contacts->pendingUploads(), 1u);
    contacts->kickDrain();
    ASSERT_TRUE(spinUntil([&] { return contacts->pendingUploads() == 0; }));
    EXPECT_EQ(transport->calls, (QStringList{"from-room room-first", "from-room room-meanwhile"}));

    for (const QString& room : {QString("short12"), QString(129, 'r'), QString("with blank"), QString("räume-123")}) {
        try {
            contacts->submitFromRoom(room);
            ADD_FAILURE() << room.toStdString();
        } catch (const ZVContactsError& error) {
            EXPECT_EQ(error.kind, CKind::invalidInput) << room.toStdString();
        }
    }
}

TEST_F(ContactsRules, AFailedDrainRetriesWithAGrowingPause) {
    make();
    transport->reportFailure = ZVAccountError(ZVAccountError::Kind::offline);
    contacts->submitFromRoom("room-offline");
    for (const double pause : {5.0, 15.0, 45.0, 120.0, 300.0, 300.0}) {
        ASSERT_TRUE(spinUntil([&] { return clock.nextTimerIn() == pause; })) << pause;
        clock.advance(pause);
    }
    ASSERT_TRUE(spinUntil([&] { return transport->calls.size() == 7 && clock.nextTimerIn() == 300.0; }));
    transport->reportFailure.reset();
    clock.advance(300);
    ASSERT_TRUE(spinUntil([&] { return contacts->pendingUploads() == 0; }));
}

} // namespace
} // namespace zv::test
