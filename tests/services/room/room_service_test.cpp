// Hosts and guests against the stand-in service, over real sockets.

#include "runtime/encoding.h"
#include "support/basics/build_paths.h"
#include "support/rooms/room_service_fixture.h"
#include "support/rooms/scripted_transport.h"
#include "support/system/child_process.h"
#include "support/system/private_keyring.h"

#include <QTcpSocket>

namespace zv {
namespace {

using namespace test;
using Error = ZVRoomError::Kind;
using standin::Response;

class RoomService : public RoomServiceFixture {
protected:
    void answerNext(const char* path, const Response& response) {
        service->server.addFault({.path = path, .response = response, .times = 1});
    }
};

TEST_F(RoomService, AdmitsAGuestWhoseNameAndSecretItNeverSees) {
    if (!startService()) return;
    service->accounts.expireAccessTokens();
    const auto host = openRoom();
    EXPECT_EQ(service->server.requests("/v1/rooms").size(), 2u) << "once more, with a renewed token";
    EXPECT_EQ(service->server.requests("/v1/rooms").back().body, R"({"link_role":"artist"})");

    const QString name = "Аня Whitfield";
    const auto guest = waitingGuest(*host, "  " + name + "\n");
    EXPECT_EQ(guest->phase(), ZVRoomPhase::waiting);
    EXPECT_EQ(host->pending().at(0).name, name);
    EXPECT_TRUE(host->pending().at(0).sealedName);

    host->admit(*guest->participant());
    ASSERT_TRUE(spinUntil([&] { return guest->phase() == ZVRoomPhase::admitted && !host->peers().empty(); }));
    EXPECT_EQ(guest->peers().at(0).role, ZVRoomRole::host);
    EXPECT_EQ(host->peers().at(0).name, name);
    EXPECT_TRUE(host->pending().empty());

    const QString token = host->link()->token;
    guest->bye();
    ASSERT_TRUE(spinUntil([&] { return host->peers().empty(); }));
    const QByteArray seen = allTheServiceSaw();
    EXPECT_TRUE(seen.contains(token.toUtf8()));
    for (const QString& hidden : {QString("Whitfield"), toHex(secret), toBase64Url(secret)}) {
        EXPECT_FALSE(seen.contains(hidden.toUtf8()));
        EXPECT_FALSE(lines.join('\n').contains(hidden));
    }
    EXPECT_FALSE(lines.join('\n').contains(token));
}

TEST_F(RoomService, LetsTheHostDeclineChangeTheLinkAndEnd) {
    if (!startService()) return;
    const auto host = openRoom();
    const auto unwanted = waitingGuest(*host, "Unwanted");
    host->decline(*unwanted->participant());
    EXPECT_TRUE(host->pending().empty());
    ASSERT_TRUE(spinUntil([&] { return unwanted->connection() == ZVRoomConnection::finished; }));
    EXPECT_EQ(unwanted->phase(), ZVRoomPhase(ZVRoomPhase::declined, ZVRoomEndReason::declined));

    const QString oldLink = inviteLink(*host);
    const ZVRoomLinkInfo fresh = await(host->newLink());
    EXPECT_EQ(host->link(), fresh);
    EXPECT_THAT([&] { await(unwanted->joinLink(oldLink, "Unwanted")); }, failsWith(Error::unavailable));
    EXPECT_THAT([&] { await(unwanted->joinLink("https://evil.test/j/12345678", "")); }, failsWith(Error::badInvite));

    const auto guest = admittedGuest(*host, "Anna");
    host->end();
    ASSERT_TRUE(spinUntil([&] { return guest->connection() == ZVRoomConnection::finished; }));
    EXPECT_EQ(guest->phase(), ZVRoomPhase(ZVRoomPhase::ended, ZVRoomEndReason::roomEnded));
    EXPECT_EQ(rooms->roomCount(), 0u);
}

TEST_F(RoomService, GivesEachRefusedUpgradeItsError) {
    if (!startService()) return;
    const auto host = openRoom();
    const auto guest = makeGuest();
    const auto joining = [&] { await(guest->joinLink(inviteLink(*host), "Anna")); };

    const std::pair<Response, ZVRoomError> cases[] = {
        {{400}, Error::badRequest},
        {{403}, ZVRoomError::server(403)},
        {{404}, Error::unavailable},
        {{426}, ZVRoomError::updateRequired(ZVRoomApp::artist)},
        {{429, {}, {{"Retry-After", "2.5"}}}, ZVRoomError::rateLimited(2.5)},
        {{429, {}, {{"Retry-After", "inf"}}}, ZVRoomError::rateLimited(std::nullopt)},
        {{429, {}, {{"Retry-After", "1e300"}}}, ZVRoomError::rateLimited(kLongestRetryAfterSeconds)},
        {{429, {}, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}}, ZVRoomError::rateLimited(std::nullopt)},
    };
    for (const auto& [response, error] : cases) {
        answerNext("/ws", response);
        EXPECT_THAT(joining, failsWith(error)) << response.status;
        EXPECT_EQ(guest->connection(), ZVRoomConnection::idle);
    }
    rooms->setWaitingLimit(0);
    EXPECT_THAT(joining, failsWith(Error::waitingFull));
    rooms->requireUpdate("studio");
    EXPECT_THAT(joining, failsWith(ZVRoomError::updateRequired(ZVRoomApp::studio)));

    rooms->requireUpdate("artist");
    const ZVRoomEvent notice = RoomEvent::PeerNeedsUpdate{{"Anna", ZVRoomApp::artist, true}};
    bool noticed = false;
    host->setOnEvent([&](const ZVRoomEvent& event) { noticed = noticed || event == notice; });
    await(guest->notifyUpdating({Service::kHub, host->link()->token, secret}, "Anna"));
    EXPECT_TRUE(spinUntil([&] { return noticed; }));

    service->takeDown(Service::kHub);
    EXPECT_THAT(joining, failsWith(Error::offline));
}

TEST_F(RoomService, DoesNotWaitForEverOnASocketThatSaysNothing) {
    if (!startService()) return;
    ZVRoomURLTransport timed(ZVRoomProtocol(defaults), HttpSession{.clock = &clock});
    service->server.routeUpgrade("/ws", [](standin::Upgrade& upgrade) {
        const bool hangsUp = upgrade.request.header("x-vantrell-link") == "hang-up";
        upgrade.onOpen = [hangsUp](QWebSocket& socket) {
            if (hangsUp) socket.close(QWebSocketProtocol::CloseCodeNormal, "busy");
        };
    });
    EXPECT_THAT([&] { await(timed.connect(Service::kHub, {.link = "hang-up"})); },
                failsWith(ZVRoomError::closed("busy")));

    TaskScope scope;
    const auto silent = scope.share(timed.connect(Service::kHub, {}));
    ASSERT_TRUE(spinUntil([&] { return service->server.requests("/ws").size() == 2; }));
    clock.advance(20);
    EXPECT_THAT([&] { await(silent); }, failsWith(Error::offline));
}

TEST_F(RoomService, GivesEachRefusedCreationItsError) {
    if (!startService()) return;
    const auto store = std::make_shared<LockableStore>();
    ZVRoomHost host(*account, transport, store, Service::kHub, clock, log);
    const auto creating = [&] { await(host.create(4, std::nullopt)); };

    const QByteArray limit = R"({"error":"rooms-limit"})";
    const std::pair<Response, ZVRoomError> cases[] = {
        {{201, R"({"room":"r"})"}, Error::protocolError},
        {{401}, ZVRoomError::account(ZVAccountError::Kind::tokenInvalid)},
        {{426}, ZVRoomError::updateRequired(ZVRoomApp::studio)},
        {{429, limit}, Error::roomsLimit},
        {{429, {}, {{"Retry-After", "9"}}}, ZVRoomError::rateLimited(9)},
        {{503, limit}, Error::noCapacity},
        {{503}, ZVRoomError::server(503)},
    };
    for (const auto& [response, error] : cases) {
        answerNext("/v1/rooms", response);
        EXPECT_THAT(creating, failsWith(error)) << response.status;
    }
    store->locked = true;
    EXPECT_THAT(creating, failsWith(Error::protocolError));
    EXPECT_FALSE(host.room());

    store->locked = false;
    answerNext("/ws", {502});
    creating();
    EXPECT_EQ(host.capacity(), 4);
    EXPECT_EQ(host.connection().kind, ZVRoomConnection::reconnecting);
    clock.advance(1);
    EXPECT_TRUE(spinUntil([&] { return host.connection() == ZVRoomConnection::online; }));
}

TEST_F(RoomService, AKilledGuestResumesFromTheKeyringAndReplacesAnEarlierSelf) {
    if (!startService()) return;
    const PrivateBus bus;
    const PrivateKeyring keyring(bus);
    const EnvironmentChanges environment = {{"ZOLVANE_SERVICE_PROFILE", service->profileFile()}};
    const std::string program = programPath("zv-room-guest");
    const auto says = [](ChildProcess& process, const QString& text) {
        return spinUntil([&] { return process.output().find(text.toStdString()) != std::string::npos; });
    };
    const auto host = openRoom();
    host->setAdmitsSealedGuests(true);

    ChildProcess first({program, inviteLink(*host).toStdString()}, environment);
    ASSERT_TRUE(spinUntil([&] { return !host->peers().empty(); })) << first.output() << first.errors();
    const QString admitted = "admitted as " + host->peers().at(0).participant;
    ASSERT_TRUE(says(first, admitted));
    first.kill();
    ASSERT_TRUE(spinUntil([&] { return !host->peers().at(0).present; }));

    ChildProcess second({program}, environment);
    ASSERT_TRUE(says(second, admitted)) << second.output() << second.errors();
    EXPECT_TRUE(spinUntil([&] { return host->peers().at(0).present; }));

    ChildProcess third({program}, environment);
    EXPECT_TRUE(says(second, "room: replaced by another connection"));
    EXPECT_EQ(host->peers().size(), 1u);
}

TEST_F(RoomService, IssuesTurnCredentialsThatARealServerAccepts) {
    if (!startService()) return;
    const TempFolder folder;
    const ChildProcess coturn({"turnserver", "-n", "--listening-ip=127.0.0.2", "--relay-ip=127.0.0.2", "--no-tls",
                               "--no-dtls", "--no-cli", "--allow-loopback-peers", "--realm=zolvane.test",
                               "--use-auth-secret", "--static-auth-secret=shared", "--log-file=stdout",
                               "--userdb=" + (folder / "users").string(), "--pidfile=" + (folder / "pid").string()});
    ASSERT_TRUE(waitUntil([] {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.2", 3478);
        return socket.waitForConnected();
    })) << coturn.output();

    rooms->setTurnServer({{"turn:127.0.0.2?transport=tcp"}, "shared"});
    const ZVRoomIceServer server = openRoom()->iceServers().at(0);
    const auto relayWith = [&](const QString& password) {
        return runCommand({"turnutils_uclient", "-t", "-y", "-c", "-n", "1", "-u", server.username->toStdString(), "-w",
                           password.toStdString(), "127.0.0.2"});
    };
    EXPECT_EQ(relayWith(*server.credential).status, 0);
    EXPECT_NE(relayWith("wrong").status, 0);
}

} // namespace
} // namespace zv
