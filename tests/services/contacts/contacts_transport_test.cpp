// The contacts API and the presence socket against the stand-in service.

#include "services/contacts/contacts_fixture.h"

namespace zv::test {
namespace {

using AKind = ZVAccountError::Kind;

class ContactsTransport : public ContactsFixture {
protected:
    [[nodiscard]] std::shared_ptr<ZVContactsURLTransport> transportAt(const QString& base) {
        return std::make_shared<ZVContactsURLTransport>(QUrl(base), HttpSession(),
                                                        [this](const QString& line) { lines << line; });
    }
    [[nodiscard]] QString access() {
        return await(artist.account->authorized([](QString token) -> Task<QString> { co_return token; }));
    }

    template <class Call>
    static std::optional<ZVAccountError> accountErrorOf(Call call) {
        try {
            call();
        } catch (const ZVAccountError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(ContactsTransport, SendsEachCallToItsPathWithItsBody) {
    if (!startContacts()) return;
    const auto transport = transportAt(ZVAccountConfig::baseURL().toString() + "//");
    const QString token = access();

    await(transport->remove("a/b c", token));
    EXPECT_EQ(service->server.requests("/v1/contacts/a").back().path, "/v1/contacts/a%2Fb%20c");
    EXPECT_THAT(lines, testing::Contains(QString("DELETE /v1/contacts/a%2Fb%20c -> 204")));

    await(transport->fromRoom("room-1", token));
    const auto report = service->server.requests("/v1/contacts/from-room").back();
    EXPECT_EQ(report.body, R"({"room":"room-1"})");
    EXPECT_EQ(report.header("content-type"), "application/json");
    EXPECT_EQ(report.header("authorization"), "Bearer " + token.toUtf8());

    EXPECT_TRUE(await(transport->list(token)).empty());
    EXPECT_EQ(service->server.requests("/v1/contacts").front().header("content-type"), "");

    await(transport->telemetry({"fra-2", 61, ZVSessionSummary::Quality::fair, 2, {"ice_fail"}}, token));
    EXPECT_EQ(routes->telemetry().back().dump(),
              R"({"drops":2,"duration_s":61,"errors":["ice_fail"],"node":"fra-2","quality":"fair"})");
}

TEST_F(ContactsTransport, TurnsRefusalsIntoAccountErrors) {
    if (!startContacts()) return;
    const auto transport = transportAt(ZVAccountConfig::baseURL().toString());
    const QString token = access();
    const auto answer = [&](standin::Response response) {
        service->server.clearFaults();
        service->server.addFault({.path = "/v1/contacts", .response = std::move(response)});
        return accountErrorOf([&] { (void)await(transport->list(token)); });
    };
    const auto error = [](AKind kind, int status = 0, std::optional<double> retryAfter = {}) {
        ZVAccountError made(kind);
        made.status = status;
        made.retryAfter = retryAfter;
        return made;
    };
    EXPECT_EQ(answer({404, R"({"error":{"code":"not_found"}})"}), error(AKind::notFound));
    EXPECT_EQ(answer({401}), error(AKind::unknown, 401));
    EXPECT_EQ(answer({429, {}, {{"Retry-After", " 30 "}}}), error(AKind::rateLimited, 0, 30));
    EXPECT_EQ(answer({429, {}, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}}), error(AKind::rateLimited));
    EXPECT_EQ(answer({503}), error(AKind::serverUnavailable, 503));
    EXPECT_EQ(answer({500, R"({"error":{"code":"server_error"}})"}), error(AKind::serverError));

    for (const char* body : {"[]", R"({"friends":[]})", "not json", R"({"contacts":[1]})"}) {
        service->server.clearFaults();
        service->server.addFault({.path = "/v1/contacts", .response = {200, body}});
        EXPECT_THROW((void)await(transport->list(token)), ZVContactsError) << body;
    }
}

TEST_F(ContactsTransport, OpensPresenceWithTheServicesFirstMessage) {
    if (!startContacts()) return;
    const auto transport = transportAt(ZVAccountConfig::baseURL().toString());
    const auto socket = await(transport->connect(access()));
    const auto hello = parseJsonObject(await(socket->receive()).toUtf8());
    EXPECT_EQ(jsonText(*hello, "type"), "hello");
    await(socket->send(R"({"type":"ping"})"));
    EXPECT_EQ(await(socket->receive()), R"({"type":"pong"})");
    socket->reportSilent();
    EXPECT_TRUE(lines.contains(QString("ws /presence: молчит без пульса — api.zolvane.test вниз (режется)")));
    socket->close();
    EXPECT_THROW((void)await(socket->receive()), ZVContactsError);

    EXPECT_EQ(accountErrorOf([&] { (void)await(transport->connect("not-a-token")); }),
              ZVAccountError(AKind::tokenExpired));
    routes->refuseUpgrades(503);
    ZVAccountError unavailable(AKind::serverUnavailable);
    unavailable.status = 503;
    EXPECT_EQ(accountErrorOf([&] { (void)await(transport->connect(access())); }), unavailable);
    EXPECT_THAT(lines, testing::Contains(QString("ws /presence -> 503 (api.zolvane.test)")));
}

} // namespace
} // namespace zv::test

namespace zv::test {
namespace {

class PresenceRoute : public ContactsFixture {};

TEST_F(PresenceRoute, AGatewayFailureMarksTheEndpointDownAndATokenRefusalDoesNot) {
    if (!startContacts()) return;
    const auto route = std::make_shared<ZVApiRoute>(ZVApiRoute::Options{
        .endpoints = ZVAccountConfig::endpoints(), .network = [] { return QString("home"); }, .clock = &clock});
    const auto transport = std::make_shared<ZVContactsURLTransport>(route, HttpSession(), nullptr);
    const QString token = await(artist.account->authorized([](QString access) -> Task<QString> { co_return access; }));
    const auto first = route->currentOrder().front().id;

    EXPECT_THROW((void)await(transport->connect("not-a-token")), ZVAccountError);
    EXPECT_FALSE(route->routeNote().contains(first));

    routes->refuseUpgrades(502);
    EXPECT_THROW((void)await(transport->connect(token)), ZVAccountError);
    EXPECT_TRUE(route->routeNote().contains(first + ": presence 502")) << route->routeNote().toStdString();
    EXPECT_NE(route->currentOrder().front().id, first);
}

// The route weighs a failure by the network's code: one that means no network at all marks nothing.
TEST_F(PresenceRoute, AnEndpointThatCannotBeReachedIsMarkedDownWithTheNetworksCode) {
    if (!startContacts()) return;
    const auto route = std::make_shared<ZVApiRoute>(ZVApiRoute::Options{
        .endpoints = ZVAccountConfig::endpoints(), .network = [] { return QString("home"); }, .clock = &clock});
    const auto transport = std::make_shared<ZVContactsURLTransport>(route, HttpSession(), nullptr);
    const ZVApiEndpoint first = route->currentOrder().front();
    service->takeDown(first.baseURL.host());

    EXPECT_THROW((void)await(transport->connect("any")), ZVAccountError);
    const QString code = QString::number(static_cast<int>(NetError::Code::cannotConnect));
    EXPECT_TRUE(route->routeNote().contains(first.id + ": presence: нет ответа " + code))
        << route->routeNote().toStdString();
}

} // namespace
} // namespace zv::test
