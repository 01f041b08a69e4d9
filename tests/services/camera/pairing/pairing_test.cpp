#include "runtime/encoding.h"
#include "services/camera/pairing/cam_client.h"
#include "services/camera/pairing/cam_host.h"
#include "services/camera/pairing/cam_labels.h"
#include "services/camera/pairing/cam_race.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"
#include "support/system/private_avahi.h"
#include "support/system/private_keyring.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using test::await;
using testing::ElementsAre;
using Session = std::shared_ptr<CamSession>;
using Kind = CamLinkState::Kind;

constexpr double kBudgetSeconds = 30;

struct Phone {
    /// A phone that is started again is handed the store of the earlier one.
    explicit Phone(const QString& name, Clock& clock,
                   std::shared_ptr<CamSecureStore> store = std::make_shared<CamMemoryStore>())
        : client(CamPairBook(std::move(store)), name, kBudgetSeconds, clock, {}) {
        client.onState = [this](const CamLinkState& next) { state = next; };
    }
    QString id() const { return toHex(await(client.book().identity()).fingerprint()); }

    CamClient client;
    CamLinkState state;
};

struct Pairing : testing::Test {
    void startHost(std::uint16_t wantedPort = 0) {
        host.emplace(CamPairBook(store), CamHost::Config{"Studio", "me", wantedPort}, clock,
                     [this](const QString& line) { log << line; });
        host->onEvent = [this](const CamHostEvent& event) {
            if (const auto* refused = std::get_if<CamHostEvents::Refused>(&event))
                refusals << refused->text.section(" from ", 0, 0);
            if (const auto* message = std::get_if<CamHostEvents::Message>(&event)) received << message->payload;
            if (const auto* change = std::get_if<CamRosterEvent>(&event)) roster.push_back(change->kind);
            connections += std::holds_alternative<CamHostEvents::Connected>(event);
        };
        port = await(host->start());
    }
    CamCode offer() { return await(host->makeOffer({"127.0.0.1"})); }

    /// Lets the budget run out once the host has refused, since discovery would go on looking.
    void expectRefusal(Task<Session> call, Phone& caller, CamRefusal reason) {
        TaskScope scope;
        const auto refusalsBefore = refusals.size();
        const auto outcome = scope.share(std::move(call));
        ASSERT_TRUE(test::spinUntil([&] {
            return refusals.size() > refusalsBefore && (outcome.isSettled() || clock.pendingTimers() <= idleTimers);
        }));
        clock.advance(kBudgetSeconds);
        EXPECT_THROW(await(outcome), CamError);
        EXPECT_EQ(caller.state.refusal, reason);
    }

    std::shared_ptr<FrameConn> connectRaw() {
        return std::make_shared<FrameConn>(
            await(waitReady("127.0.0.1", port, clock, kBudgetSeconds, [](const QString&) {})));
    }

    /// A hand-made camera that stops after the host's reply, with a good proof ready.
    struct Halfway {
        std::shared_ptr<FrameConn> connection;
        CamProof proof;
        CamSeal seal;
    };
    Halfway greet(const CamIdentity& identity, const QByteArray& pairID, const QByteArray& salt) {
        using namespace CamKeySchedule;
        const os::Key ephemeral = os::randomKey();
        const QByteArray hello = CamHello{pairID.isEmpty() ? CamMode::known : CamMode::pair, pairID,
                                          toByteArray(os::x25519PublicKey(ephemeral)), identity.publicKey()}
                                     .encoded();
        const auto connection = connectRaw();
        connection->write(hello);
        const CamReply reply = CamReply::decode(await(connection->receive(512))).value();
        const QByteArray first = th1(hello, reply.eS, reply.macPub);
        const QByteArray second = th2(first, reply.sigS, reply.proofS);
        const CamKeys keys = derive(shared(ephemeral, reply.eS), salt, first);
        CamSeal seal(keys.c2s);
        const CamProof proof{identity.sign(signedC(second)), hmac(keys.kC, CamLabels::cameraProof, second),
                             seal.seal("Raw")};
        return {connection, proof, seal};
    }
    static std::optional<CamError> refusalOf(Halfway camera) {
        camera.connection->write(camera.proof.encoded());
        return refusal(await(camera.connection->receive(512)));
    }

    /// A connection from `source`, one of the loopback addresses, that has said nothing yet.
    std::shared_ptr<FrameConn> connectFrom(const char* source) const {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(source)));
        socket->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(test::spinUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        return std::make_shared<FrameConn>(std::move(socket));
    }
    /// Whether `count` more connections from `source` reached the host, which they keep in their handshakes.
    bool holdFrom(const char* source, qsizetype count) {
        const auto heardConnections = [&] { return log.filter("conn from ").size(); };
        const qsizetype before = heardConnections();
        for (qsizetype made = 0; made < count; ++made) silent.push_back(connectFrom(source));
        return test::spinUntil([&] { return heardConnections() == before + count; });
    }
    /// Whether the host's handshake answers on `connection`: a hello cut after its first byte gets a signed refusal.
    static bool isAnswered(const std::shared_ptr<FrameConn>& connection) {
        connection->write("\1");
        try {
            return await(connection->receive(512)).size() == 98;
        } catch (const CamError&) {
            return false;
        }
    }

    /// Without a daemon: the advertisement's and the browser's retries, and the browser's deadline.
    static constexpr std::size_t idleTimers = 3;

    test::ManualClock clock;
    std::shared_ptr<CamSecureStore> store = std::make_shared<CamMemoryStore>();
    QStringList log;
    QStringList refusals;
    QByteArrayList received;
    std::vector<CamRosterEvent::Kind> roster;
    int connections = 0;
    std::uint16_t port = 0;
    std::optional<CamHost> host;
    Phone phone{"Телефон", clock};
    std::vector<std::shared_ptr<FrameConn>> silent;
};

TEST_F(Pairing, TheLatestPhoneIsActiveAndNobodyIsPromotedWhenItLeaves) {
    using enum CamRosterEvent::Kind;
    startHost();
    const Session first = await(phone.client.pair(offer()));
    EXPECT_EQ(first->peer().name, "Studio");
    EXPECT_EQ(await(first->receive()), CamMessage::withRole(CamRole::active));
    EXPECT_EQ(await(host->pairs()).at(0).name, "Телефон");

    Phone other("Other", clock);
    const Session second = await(other.client.pair(offer()));
    EXPECT_EQ(await(first->receive()), CamMessage::withRole(CamRole::standby));
    second->post(CamMessage::app(QByteArray(500'000, 'x')));
    second->post({CamMessage::Kind::bye});
    ASSERT_TRUE(test::spinUntil([&] { return !host->isOnline(other.id()); }));
    EXPECT_EQ(received, QByteArrayList{QByteArray(500'000, 'x')});
    EXPECT_FALSE(host->activeCamera());

    first->post({CamMessage::Kind::requestActive});
    EXPECT_EQ(await(first->receive()), CamMessage::withRole(CamRole::active));
    EXPECT_THAT(roster, ElementsAre(connected, active, connected, standby, active, disconnected, noActive, active));
}

TEST_F(Pairing, AnOfferServesOnceAndOnlyInTime) {
    startHost();
    const CamCode used = offer();
    const CamCode old = offer();
    const Halfway overtaken = greet(CamIdentity(os::randomKey()), used.pairID, used.secret);
    (void)await(phone.client.pair(used));
    EXPECT_EQ(refusalOf(overtaken), CamError::rejected(CamRefusal::unknownPair));
    EXPECT_EQ(refusals.last(), "offer already used,");

    expectRefusal(phone.client.pair(used), phone, CamRefusal::unknownPair);
    clock.advance(300 - kBudgetSeconds);
    expectRefusal(phone.client.pair(old), phone, CamRefusal::unknownPair);
    EXPECT_EQ(await(host->pairs()).size(), 1U);
}

TEST_F(Pairing, ImpostorsGetNowhere) {
    startHost();
    const CamCode code = offer();
    const CamIdentity identity(os::randomKey());
    EXPECT_EQ(refusalOf(greet(identity, code.pairID, QByteArray(32, 'x'))), CamError::rejected(CamRefusal::auth));
    Halfway forged = greet(identity, code.pairID, code.secret);
    forged.proof.signature = identity.sign("something else");
    EXPECT_EQ(refusalOf(forged), CamError::rejected(CamRefusal::auth));
    for (const QByteArray hello : {"\1", "\3\2", "\1\1short"}) {
        const auto connection = connectRaw();
        connection->write(hello);
        EXPECT_EQ(await(connection->receive(512)).size(), 98);
    }
    EXPECT_THAT(refusals, ElementsAre("client proof mismatch", "client signature mismatch", "short hello", "version",
                                      "bad hello"));

    CamCode wrongSecret = code;
    wrongSecret.secret.fill('x');
    EXPECT_THROW(await(phone.client.pair(wrongSecret)), CamError);
    EXPECT_EQ(phone.state.kind, Kind::wrongMac);
    EXPECT_TRUE(await(host->pairs()).empty());

    Halfway tampering = greet(identity, code.pairID, code.secret);
    ASSERT_FALSE(refusalOf(tampering)) << "the offer outlived the failures";
    QByteArray sealed = tampering.seal.seal(CamMessage::app("payload").encoded());
    sealed[3] = static_cast<char>(sealed[3] ^ 1);
    tampering.connection->write('\x30' + sealed);
    ASSERT_TRUE(test::spinUntil([&] { return !roster.empty() && roster.back() == CamRosterEvent::Kind::noActive; }));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Pairing, ASilentClientIsCutAfterTenSeconds) {
    startHost();
    const auto silent = connectRaw();
    ASSERT_TRUE(test::spinUntil([&] { return log.last().startsWith("conn from 127.0.0.1:"); }));
    clock.advance(9.9);
    EXPECT_TRUE(log.last().startsWith("conn from"));
    clock.advance(0.1);
    EXPECT_THROW(await(silent->receive(512)), CamError);
}

TEST_F(Pairing, SilentConnectionsHoldNoMoreThanTheirShareOfHandshakes) {
    startHost();
    const auto isCutAtOnce = [&](const std::shared_ptr<FrameConn>& connection) {
        TaskScope scope;
        const auto answer = scope.share(connection->receive(512));
        return test::spinUntil([&] { return answer.isSettled(); }, std::chrono::seconds(5));
    };

    ASSERT_TRUE(holdFrom("127.0.0.2", 8));
    EXPECT_TRUE(isCutAtOnce(connectFrom("127.0.0.2"))) << "a ninth from one address";
    (void)await(phone.client.pair(offer()));

    for (const char* source : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) ASSERT_TRUE(holdFrom(source, 8));
    EXPECT_TRUE(isCutAtOnce(connectFrom("127.0.0.6"))) << "a 33rd from anywhere";
    for (int more = 0; more < 200; ++more) ASSERT_TRUE(isCutAtOnce(connectFrom("127.0.0.6"))) << more;
    EXPECT_EQ(log.filter("too many handshakes at once").size(), 2) << "once for each row of them";
    EXPECT_EQ(log.filter("conn from ").size(), 32 + 1) << "the silent ones and the phone, and none of the cut ones";

    clock.advance(10);
    ASSERT_TRUE(test::spinUntil([&] { return log.filter("Operation canceled").size() == qsizetype(silent.size()); }));
    EXPECT_TRUE(isAnswered(connectFrom("127.0.0.2"))) << "heard once the silent ones were cut";
    EXPECT_THAT(log, testing::Contains("conn: 200 more cut unheard"));
}

TEST_F(Pairing, APairedCameraGivesItsShareOfHandshakesBackForItsSession) {
    startHost();
    const Session session = await(phone.client.pair(offer()));
    ASSERT_TRUE(test::spinUntil([&] { return connections == 1; }));

    EXPECT_TRUE(holdFrom("127.0.0.1", 8)) << "all eight from the camera's own address, beside its session";
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) EXPECT_TRUE(holdFrom(source, 8)) << source;
    EXPECT_TRUE(host->isOnline(phone.id()));
}

TEST_F(Pairing, HandshakesThatTheHostEndsGiveTheirShareBack) {
    startHost();
    ASSERT_TRUE(holdFrom("127.0.0.2", 8));
    host->stop();
    port = await(host->start());
    EXPECT_TRUE(isAnswered(connectFrom("127.0.0.2"))) << "after a stop that ended eight handshakes";

    // Under the address sanitizer: what a handshake gives back when the host ends beneath it is still there.
    ASSERT_TRUE(holdFrom("127.0.0.2", 8));
    host.reset();
}

TEST_F(Pairing, AHandshakeInFlightEndsWithTheHostOrWithThePairing) {
    startHost();
    const CamPeer pairing = await(phone.client.pair(offer()))->peer();
    ASSERT_TRUE(test::spinUntil([&] { return connections == 1 && !host->isOnline(phone.id()); }));
    const CamIdentity identity = await(phone.client.book().identity());

    const Halfway beforeStop = greet(identity, {}, pairing.pairKey);
    host->stop();
    EXPECT_THROW((void)refusalOf(beforeStop), CamError);

    port = await(host->start());
    const Halfway beforeForget = greet(identity, {}, pairing.pairKey);
    await(host->forget(phone.id()));
    EXPECT_EQ(refusalOf(beforeForget), CamError::rejected(CamRefusal::forgotten));
    EXPECT_TRUE(await(host->pairs()).empty());
    EXPECT_EQ(connections, 1);
}

TEST_F(Pairing, AForgottenPhoneDropsItsRecordWhetherOrNotItWasConnected) {
    startHost();
    const Session session = await(phone.client.pair(offer()));
    (void)await(session->receive());
    await(host->forget(phone.id()));
    EXPECT_EQ(await(session->receive()).kind, CamMessage::Kind::forgotten);
    EXPECT_TRUE(await(phone.client.book().all()).empty());

    (void)await(phone.client.pair(offer()));
    ASSERT_TRUE(test::spinUntil([&] { return connections == 2 && !host->isOnline(phone.id()); }));
    await(host->forget(phone.id()));
    EXPECT_THROW(await(phone.client.reconnect()), CamError);
    EXPECT_EQ(phone.state.refusal, CamRefusal::forgotten);
    EXPECT_TRUE(await(phone.client.book().all()).empty());
}

TEST_F(Pairing, ManyRoutesAtOnceLeaveExactlyOneSession) {
    startHost();
    Session session = await(phone.client.pair(await(host->makeOffer({"127.0.0.1", "127.0.0.2", "127.0.0.3"}))));
    for (int round = 1; round <= 10; ++round) {
        EXPECT_EQ(await(session->receive()), CamMessage::withRole(CamRole::active));
        session->post(CamMessage::app("alive"));
        ASSERT_TRUE(test::spinUntil([&] { return received.size() == round; }));
        ASSERT_EQ(connections, round);
        session = await(phone.client.reconnect());
    }
}

TEST_F(Pairing, AfterBothRestartOnAnotherPortDiscoveryFindsTheHostInItsKeyring) {
    if (!test::inOwnNamespaces()) return;
    const test::NetworkNamespace elsewhere;
    test::joinByVeth({"eth0", "10.7.0.1/24"}, elsewhere, {"eth0", "10.7.0.2/24"});
    const test::PrivateBus bus;
    test::PrivateKeyring keyring(bus);
    const test::PrivateAvahi avahi(bus);
    store = std::make_shared<CamKeychainStore>("com.vantrell.cam-pair");
    const auto phoneStore = std::make_shared<CamMemoryStore>();
    std::optional<Phone> before(std::in_place, "Телефон", clock, phoneStore);

    startHost(CamNet::preferredPort);
    (void)await(before->client.pair(await(host->makeOffer(CamNet::qrHosts(CamNet::interfaces(), 3)))));
    EXPECT_THAT(await(before->client.book().all()).at(0).hosts, ElementsAre("10.7.0.1"));
    ASSERT_TRUE(test::spinUntil([&] { return connections == 1 && !host->isOnline(before->id()); }));

    // The remembered address now leads to a program that never answers, and discovery to the host's new port;
    // both routes run at once and exactly one session results.
    host.reset();
    before.reset();
    keyring.restart();
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, CamNet::preferredPort));
    startHost(CamNet::preferredPort);
    EXPECT_EQ(log.filter("port 47378 busy").size(), 1);
    Phone after("Телефон", clock, phoneStore);
    const Session session = await(after.client.reconnect());
    EXPECT_EQ(session->via(), "bonjour " + bonjourEndpoint(await(host->serviceName())));
    EXPECT_EQ(session->mode(), CamMode::known);
    EXPECT_EQ(await(session->receive()), CamMessage::withRole(CamRole::active));
    session->post(CamMessage::app("alive"));
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(connections, 2);
    EXPECT_TRUE(host->isOnline(after.id()));
}

TEST(CamRace, ReportsTheFailureThatSaysMost) {
    const auto fail = [](CamError error) -> Task<int> {
        throw error;
        co_return 0;
    };
    const CamError a = CamError::timeout("a");
    const struct {
        std::vector<CamError> failures;
        const char* expected;
    } cases[] = {
        {{}, "nothing to try"},
        {{a, a}, "timeout (timeout (a) | timeout (a))"},
        {{a, CamError::closed()}, "timeout (a) | closed by peer"},
        {{a, CamError::wrongMacKey()}, "Mac key mismatch"},
        {{CamError::wrongMacKey(), CamError::rejected(CamRefusal::auth)}, "rejected: auth"},
        {{CamError::rejected(CamRefusal::auth), CamError::localNetworkDenied("b")}, "LOCAL NETWORK DENIED: b"},
    };
    for (const auto& c : cases) {
        std::vector<Task<int>> attempts;
        attempts.reserve(c.failures.size());
        for (const CamError& failure : c.failures) attempts.push_back(fail(failure));
        try {
            await(firstSuccess<int>(std::move(attempts), {}));
            ADD_FAILURE() << c.expected;
        } catch (const CamError& error) {
            EXPECT_STREQ(error.what(), c.expected);
        }
    }
}

} // namespace
} // namespace zv
