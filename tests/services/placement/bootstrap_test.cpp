#include "services/placement/bootstrap.h"

#include "runtime/net/service_profile.h"
#include "services/placement/bootstrap_choice.h"
#include "services/placement/bootstrap_store.h"
#include "services/placement/net_hosts.h"
#include "services/placement/region_survey.h"
#include "standins/service/service.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

#include <ctime>

namespace zv {
namespace {

using standin::PlacementRoutes;
using standin::Service;
using test::await;
using Kind = BootstrapError::Kind;

constexpr std::int64_t kIssued = 1'800'000'000;
constexpr std::int64_t kDay = 86400;

BootstrapList sampleList() {
    return {1,
            7,
            kIssued,
            kIssued + 90 * kDay,
            {{"b", "eu", "https://B.example.test:8443/", "[::1]:65535", "", 20},
             {"a", "RU", "https://a.example.test", "r.example.test:443", {}, 10}}};
}

class NodeList : public testing::Test {
protected:
    [[nodiscard]] std::optional<BootstrapError> refusalOf(const QByteArray& envelope,
                                                          std::optional<double> now = kIssued) const {
        try {
            std::ignore = Bootstrap::verify(envelope, keys, now);
            return std::nullopt;
        } catch (const BootstrapError& error) {
            return error;
        }
    }

    [[nodiscard]] QByteArray envelopeOf(const Json& payload) const { return PlacementRoutes::envelope(payload, seed); }

    const os::Key seed = os::randomKey();
    const std::vector<os::Key> keys = {os::ed25519PublicKey(os::randomKey()), os::ed25519PublicKey(seed)};
};

TEST_F(NodeList, RefusesEachKindOfUnsoundList) {
    EXPECT_EQ(Bootstrap::verify(envelopeOf(sampleList().json()), keys, kIssued), sampleList());

    const BootstrapError badNode(Kind::node, "a");
    const struct {
        const char* member;
        Json value;
        BootstrapError expected;
    } cases[] = {
        {"/v", 2, Kind::version},
        {"/seq", 0, Kind::version},
        {"/seq", "7", Kind::payload},
        {"/expires", kIssued, Kind::life},
        {"/expires", kIssued + 90 * kDay + 1, Kind::life},
        {"/issued", INT64_MIN, Kind::life},
        {"/nodes", Json::array(), Kind::empty},
        {"/nodes/1/relay", nullptr, Kind::payload},
        {"/nodes/1/turn", 5, Kind::payload},
        {"/nodes/0/name", "a", badNode},
        {"/nodes/0/name", "", Kind::node},
        {"/nodes/1/hub", "http://a.test", badNode},
        {"/nodes/1/hub", "https://a.test/v1", badNode},
        {"/nodes/1/hub", "https://a.test?", badNode},
        {"/nodes/1/hub", "https://me@a.test", badNode},
        {"/nodes/1/relay", ":443", badNode},
        {"/nodes/1/relay", "a;b:443", badNode},
        {"/nodes/1/relay", "a:65536", badNode},
        {"/nodes/1/turn", "a.test", badNode},
    };
    for (const auto& c : cases) {
        Json list = sampleList().json();
        list[Json::json_pointer(c.member)] = c.value;
        EXPECT_EQ(refusalOf(envelopeOf(list)), c.expected) << c.member << " = " << c.value;
    }
}

TEST_F(NodeList, ChecksTheEnvelopeAndTheTime) {
    const QByteArray good = envelopeOf(sampleList().json());
    EXPECT_EQ(refusalOf(good, kIssued - 600), std::nullopt);
    EXPECT_EQ(refusalOf(good, kIssued - 601), Kind::future);
    EXPECT_EQ(refusalOf(good, kIssued + 90 * kDay), Kind::expired);
    EXPECT_EQ(refusalOf(good, std::nullopt), std::nullopt);

    EXPECT_EQ(refusalOf(good.leftJustified(65536, ' ')), std::nullopt);
    EXPECT_EQ(refusalOf(good.leftJustified(65537, ' ')), Kind::tooBig);
    EXPECT_EQ(refusalOf("{}"), Kind::envelope);
    EXPECT_EQ(refusalOf(QByteArray(good).replace("\"v\":1", "\"v\":2")), Kind::version);
    EXPECT_EQ(refusalOf(QByteArray(good).replace("\"sig\":\"", "\"sig\":\"\\n")), Kind::signature);
}

TEST_F(NodeList, TheCacheIsReadWithoutAWaitWhateverStandsInItsPlaceAndLeftThere) {
    const test::TempFolder folder;
    const BootstrapStore store(keys, folder / "bootstrap.json", {QUrl("https://a.test")});
    test::expectEachReadAsNothing(folder / "bootstrap.json", [&] { return !store.cached(kIssued); });
}

TEST_F(NodeList, TheCacheServesThroughItsGraceAndWarnsOfItsAge) {
    const test::TempFolder folder;
    QStringList notes;
    const BootstrapStore store(keys, folder / "new/bootstrap.json", {QUrl("https://a.test")},
                               [&](const QString& note) { notes << note; });
    const auto fetch = [&](QUrl) -> Task<std::optional<QByteArray>> { co_return envelopeOf(sampleList().json()); };
    const double expiry = kIssued + 90 * kDay;

    EXPECT_TRUE(await(store.refresh(expiry - 14 * kDay, fetch)));
    EXPECT_TRUE(await(store.refresh(expiry - 3.2 * kDay, fetch)));
    EXPECT_TRUE(await(store.refresh(expiry + 29 * kDay, fetch)));
    EXPECT_FALSE(store.cached(expiry + 30 * kDay));
    EXPECT_EQ(
        notes,
        QStringList(
            {"bootstrap: список узлов не обновлён, годен до 2027-04-15T08:00:00Z (seq 7), осталось 3 сут",
             "bootstrap: список узлов не обновлён и ИСТЁК 2027-04-15T08:00:00Z (seq 7); действует кэш до +30 суток"}));

    EXPECT_TRUE(ZVNet::engineRU("R.Example.Test.:443"));
    EXPECT_TRUE(ZVNet::isRU("https://b-ru.example.test/ws"));
    EXPECT_FALSE(ZVNet::isRU("b.example.test"));
    EXPECT_FALSE(ZVNet::isRU("."));
}

TEST(NetHosts, TheBuiltInRussianHostCountsHoweverTheProfileWritesIt) {
    const auto installed = ServiceProfile::current();
    ServiceProfile::install({.secondApiHost = ".api2.example.test."});
    for (const char* host : {"api2.example.test", "API2.Example.Test.:443", "https://api2.example.test/v1/bootstrap"})
        EXPECT_TRUE(ZVNet::isRU(host)) << host;
    EXPECT_FALSE(ZVNet::isRU("api3.example.test"));
    EXPECT_FALSE(ZVNet::isRU("."));
    ServiceProfile::install(*installed);
}

TEST(HubChoice, TakesTheFirstSourceThatSaysSomething) {
    using namespace BootstrapChoice;
    const QString invite = "zolvane://join?invite=t&server=hub.test%3A8443#key";
    EXPECT_EQ(performerHub("mine", invite, sampleList(), "fallback"), "mine");
    EXPECT_EQ(performerHub("", invite, sampleList(), "fallback"), "hub.test:8443");
    EXPECT_EQ(performerHub({}, "zolvane://join?server&server=b", sampleList(), "fallback"), "https://a.example.test");
    EXPECT_EQ(performerHub({}, {}, {}, "fallback"), "fallback");
    EXPECT_EQ(hub("", "defaults", {}, "fallback"), "");
    EXPECT_EQ(relay("", "defaults", {}, "fallback"), "defaults");
    EXPECT_EQ(relay({}, {}, sampleList(), "b", "fallback"), "[::1]:65535");
    EXPECT_EQ(relay({}, {}, sampleList(), "gone", "fallback"), "r.example.test:443");
}

BootstrapStore applicationStore() {
    return {Bootstrap::keys(Bootstrap::trustedKeys()), BootstrapStore::defaultCache(), Bootstrap::endpoints()};
}

double now() {
    return static_cast<double>(std::time(nullptr));
}

TEST(NodeListOverHttps, PassesOverEveryEndpointThatGivesNoAcceptableList) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Service service;
    const PlacementRoutes& placement = service.placement;
    const standin::Response badAnswers[] = {
        {500, placement.envelope(placement.list(99))},
        {200, placement.envelope(placement.list(1))},
        {200, PlacementRoutes::envelope(placement.list(99), os::randomKey())},
        {200, placement.envelope(placement.list(99)).leftJustified(65537, ' ')},
    };
    int seq = 1;
    for (const auto& answer : badAnswers) {
        service.server.addFault({.host = Service::kApi, .response = answer, .times = 1});
        service.placement.publish(placement.list(++seq));
        EXPECT_EQ(await(applicationStore().refresh(now())).value().seq, seq);
        EXPECT_EQ(applicationStore().cached(now()).value().seq, seq);
    }
    for (const auto& request : service.server.requests()) {
        EXPECT_EQ(request.tlsVersion, request.host == Service::kSecondApi ? "1.2" : "1.3")
            << request.host.toStdString();
    }

    service.takeDown(Service::kApi);
    service.takeDown(Service::kSecondApi);
    EXPECT_EQ(await(applicationStore().refresh(now())).value().seq, seq);
}

TEST(NodeListOverHttps, AnInviteToAHubAbroadTakesThePipeFromRussia) {
    if (!test::inOwnNamespaces(Service::hosts())) return;
    Service service;
    const BootstrapList list = await(applicationStore().refresh(now())).value();
    // A survey has 2.5 seconds, which a loaded machine can miss: ask until it has come through.
    const auto routeBecomes = [&](const RoomRegion::PerformerRoute& expected) {
        return test::waitUntil([&] { return RoomRegion::performerRoute(Service::kHub, list) == expected; });
    };

    EXPECT_TRUE(routeBecomes({Service::kHub, RoomRegion::Status::ok, "вне РФ — напрямую"}));
    service.placement.setAskerInRussia(true);
    EXPECT_TRUE(routeBecomes(
        {"https://eu1-ru.zolvane.test", RoomRegion::Status::ok, "в РФ, комната зарубежная — через трубу"}));
    for (const auto& request : service.server.requests("/v1/region")) {
        EXPECT_EQ(request.tlsVersion, request.host == Service::kHub ? "1.3" : "1.2") << request.host.toStdString();
    }

    service.takeDown(Service::kHubPipe);
    EXPECT_TRUE(routeBecomes(
        {Service::kHub, RoomRegion::Status::ok, "в РФ, труба не отвечает — напрямую (ТСПУ может резать поток)"}));
    service.takeDown(Service::kRuHub);
    EXPECT_TRUE(routeBecomes({Service::kHub, RoomRegion::Status::ruDown,
                              "в РФ, а узлы РФ не отвечают — пути к комнате нет (к eu1 — ТСПУ)"}));

    EXPECT_EQ(RoomRegion::performerRoute(Service::kRuHub, list), std::nullopt);
    EXPECT_EQ(RoomRegion::performerRoute("eu1.zolvane.test:8443", list), std::nullopt);
}

} // namespace
} // namespace zv
