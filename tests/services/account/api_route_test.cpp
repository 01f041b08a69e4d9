#include "services/account/api_route.h"

#include "services/account/service_fixture.h"

#include <fstream>
#include <future>

namespace zv {
namespace {

using test::await;
using test::failsAs;
using testing::Contains;
using Kind = ZVAccountError::Kind;

class ApiRoute : public test::ServiceFixture {
protected:
    [[nodiscard]] bool start() {
        if (!startService()) return false;
        for (const char* method : {"GET", "PUT"}) {
            service->server.route(method, "/v1/who", [](const standin::Request& request) {
                return standin::Response{200, request.host.toUtf8() + ' ' + QByteArray::number(request.body.size())};
            });
        }
        route = makeRoute();
        return true;
    }

    Promise<HttpResponse> ask(const QByteArray& body = {}) {
        const HttpRequest request{
            .url = QUrl(route->primary().toString() + "/who"), .method = body.isEmpty() ? "GET" : "PUT", .body = body};
        return tasks.share(route->data(request, "who", log));
    }

    static QString idsOf(const std::vector<ZVApiEndpoint>& order) {
        QStringList ids;
        for (const auto& endpoint : order) ids << endpoint.id;
        return ids.join(' ');
    }

    std::shared_ptr<ZVApiRoute> route;
    TaskScope tasks;
};

TEST_F(ApiRoute, ABare502FailsOverAndTheVerdictOutlivesARestartOnThatNetworkOnly) {
    if (!start()) return;
    service->server.addFault({.host = Service::kApi, .path = "/v1/who", .response = {502, "<html>"}});
    EXPECT_EQ(await(ask()).body, "api-backup.zolvane.test 0");
    EXPECT_EQ(lines, QStringList({"who → запрос на api (ru=0)", "who → ответ 502 от api, 0 мс",
                                  "who → api не отвечает: 502 от nginx",
                                  "who → запрос на api-backup (ru=0; вниз — api: nginx 502)",
                                  "who → ответ 200 от api-backup, 0 мс", "who → через api-backup"}));

    route = makeRoute();
    EXPECT_EQ(idsOf(route->currentOrder()), "api-backup api-ru api");
    EXPECT_EQ(await(route->webSocketURL("presence/ws")).url, QUrl("wss://api-backup.zolvane.test/v1/presence/ws"));
    network = "office";
    EXPECT_EQ(idsOf(route->currentOrder()), "api api-backup api-ru");
    network = "home";
    clock.advance(600);
    EXPECT_EQ(idsOf(route->currentOrder()), "api api-backup api-ru");
}

TEST_F(ApiRoute, AStalledBodyFailsOverAndKeepsTheEndpointDownForADay) {
    if (!start()) return;
    await(route->order());
    service->server.addFault({.host = Service::kApi, .path = "/v1/who", .kind = Fault::Kind::stallBody});
    const auto answer = ask();
    waitOutTimerOf(5);
    EXPECT_EQ(await(answer).body, "api-backup.zolvane.test 0");
    EXPECT_THAT(
        lines, Contains("who → api режется: встал посреди ответа (0 Б, нет байтов 5 с) — вниз на сутки для этой сети"));

    route->reportDown("api", std::nullopt, "a shorter hold");
    clock.advance(86399);
    EXPECT_EQ(makeRoute()->routeNote(), "ru=0; вниз — api: встал посреди ответа");
}

TEST_F(ApiRoute, AnUploadThatSticksOrGetsNoAnswerIsSentAgainWhole) {
    if (!start()) return;
    route =
        std::make_shared<ZVApiRoute>(ZVApiRoute::Options{.endpoints = ZVAccountConfig::endpoints(), .clock = &clock});
    service->server.addFault({.host = Service::kApi, .path = "/v1/who", .kind = Fault::Kind::stallUpload});
    service->server.addFault({.host = Service::kBackupApi, .path = "/v1/who", .kind = Fault::Kind::silence});

    // A second passes before the server shakes hands. Progress then puts the watchdog back to its
    // full 30 seconds, which is how the test sees that bytes have left.
    std::promise<void> secondPassed;
    QMetaObject::invokeMethod(service->server.context(),
                              [passed = secondPassed.get_future().share()] { passed.wait(); });
    const auto answer = ask(QByteArray(32'000'000, 'x'));
    test::drain();
    clock.advance(1);
    secondPassed.set_value();
    waitOutTimerOf(30);
    waitOutTimerOf(60);
    EXPECT_EQ(await(answer).body, "api-ru.zolvane.test 32000000");
    EXPECT_EQ(route->routeNote(), "регион неизвестен; вниз — api: встала отдача, api-backup: нет ответа на отдачу");
}

TEST_F(ApiRoute, OnlyAMissingNetworkIsOffline) {
    if (!start()) return;
    service->server.addFault({.path = "/v1/who", .response = standin::apiError(503, "server_error"), .times = 1});
    EXPECT_EQ(await(ask()).status, 503);
    EXPECT_EQ(route->routeNote(), "ru=0") << "the service's own answer earns no verdict";

    service->server.addFault({.path = "/v1/who", .response = {504}});
    service->takeDown(Service::kBackupApi);
    service->takeDown(Service::kRegionalApi);
    EXPECT_EQ(await(ask()).status, 504);
    service->takeDown(Service::kApi);
    EXPECT_THAT([&] { await(ask()); }, failsAs(Kind::unreachable));

    route = std::make_shared<ZVApiRoute>(
        ZVApiRoute::Options{{{"far", QUrl("https://10.9.0.1/v1")}, {"near", ZVAccountConfig::baseURL()}}});
    EXPECT_THAT([&] { await(ask()); }, failsAs(Kind::offline));
    EXPECT_EQ(route->routeNote(), "регион неизвестен");
}

TEST_F(ApiRoute, ProbesTheRegionOncePerNetworkAndPutsTheRegionalEndpointFirstInRussia) {
    if (!start()) return;
    std::filesystem::create_directories(ZVApiRoute::defaultStoreURL().parent_path());
    std::ofstream(ZVApiRoute::defaultStoreURL())
        << R"({"regions": {")" << ZVApiRoute::netKey("home").toStdString() << R"(": {"ru": 1, "at": 9e9}}})";
    route = makeRoute();
    EXPECT_EQ(route->knownRegion(), std::nullopt) << "a file without verdicts is discarded whole";

    service->server.addFault({.path = "/v1/region", .response = {404}, .times = 3});
    const auto first = tasks.share(route->order());
    EXPECT_EQ(idsOf(await(route->order())), "api api-backup api-ru");
    await(first);
    clock.advance(299);
    await(route->order());
    EXPECT_EQ(requestsTo("/v1/region"), 3U);

    service->placement.setAskerInRussia(true);
    clock.advance(1);
    EXPECT_EQ(await(ask()).body, "api-ru.zolvane.test 0");
    EXPECT_EQ(service->server.requests("/v1/who").back().tlsVersion, "1.2");

    service->placement.setAskerInRussia(false);
    clock.advance(86399);
    EXPECT_EQ(idsOf(await(route->order())), "api-ru api api-backup");
    clock.advance(1);
    EXPECT_EQ(idsOf(await(route->order())), "api api-backup api-ru");
}

} // namespace
} // namespace zv
