// The order of the endpoints on a network: its region, and the verdicts earned on it.

#include "services/account/api_route.h"

#include "os/crypto.h"
#include "os/folders.h"
#include "runtime/encoding.h"
#include "runtime/scope_exit.h"
#include "services/placement/net_hosts.h"
#include "services/placement/region_survey.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kRegionFreshSeconds = 86400;
constexpr double kProbeRetrySeconds = 300;
constexpr double kProbeTimeoutSeconds = 5;
constexpr qsizetype kNetKeyBytes = 8;

Task<std::optional<int>> askRegion(HttpSession session, QUrl url) {
    try {
        co_return RoomRegion::regionOf(co_await session.data(
            {.url = url, .headers = {{"Accept", "application/json"}}, .timeoutSeconds = kProbeTimeoutSeconds}));
    } catch (const NetError&) {
        co_return std::nullopt;
    }
}

} // namespace

ZVApiRoute::ZVApiRoute(Options options) : options_(std::move(options)), memory_(options_.storeURL, *options_.clock) {
    Q_ASSERT(!endpoints().empty());
    for (const ZVApiEndpoint& endpoint : endpoints()) {
        if (endpoint.forRU) ZVNet::markRU({endpoint.baseURL.host()});
    }
}

std::shared_ptr<ZVApiRoute> ZVApiRoute::fixed(const QUrl& url, std::optional<HttpSession> urlSession) {
    return std::make_shared<ZVApiRoute>(Options{
        .endpoints = {{url.host().isEmpty() ? "api" : url.host(), url}},
        .urlSession = urlSession,
        .network = [] { return QString(); },
        .clock = urlSession.value_or(HttpSession()).clock,
    });
}

std::filesystem::path ZVApiRoute::defaultStoreURL() {
    return os::folder(os::Folder::data) / "ZOLVANE/api-route.json";
}

QString ZVApiRoute::netKey(const QString& fingerprint) {
    return toHex(toByteArray(os::sha256(byteSpan(fingerprint.toUtf8()))).left(kNetKeyBytes));
}

void ZVApiRoute::reportDown(const QString& ep, std::optional<NetError::Code> code, const QString& why) {
    if (code != NetError::Code::noNetwork) mark(ep, kDownHoldSeconds, why);
}

void ZVApiRoute::reportCut(const QString& ep, const QString& why) {
    mark(ep, kCutHoldSeconds, why);
}

Task<std::vector<ZVApiEndpoint>> ZVApiRoute::order() {
    const QString net = currentNet();
    co_await learnRegion(net);
    co_return arrange(net);
}

std::vector<ZVApiEndpoint> ZVApiRoute::currentOrder() const {
    return arrange(currentNet());
}

std::optional<int> ZVApiRoute::knownRegion() const {
    const auto region = memory_.region(currentNet());
    return region ? std::optional(region->ru) : std::nullopt;
}

QString ZVApiRoute::routeNote() const {
    const QString net = currentNet();
    const auto region = memory_.region(net);
    const QString note = region ? "ru=" + QString::number(region->ru) : "регион неизвестен";
    QStringList down;
    for (const auto& verdict : memory_.liveVerdicts(net)) down << verdict.ep + ": " + verdict.why;
    return down.isEmpty() ? note : note + "; вниз — " + down.join(", ");
}

HttpSession ZVApiRoute::sessionFor(const QUrl& url) const {
    return options_.urlSession.value_or(ZVNet::configuration(url.host(), {.clock = options_.clock}));
}

/// An endpoint that is down goes to the end, but is never dropped: it may be all that is left.
std::vector<ZVApiEndpoint> ZVApiRoute::arrange(const QString& net) const {
    const bool russianFirst = memory_.region(net).value_or(RouteMemory::Region()).ru == 1;
    const auto verdicts = memory_.liveVerdicts(net);
    std::vector<ZVApiEndpoint> order = endpoints();
    std::ranges::stable_partition(order, [&](const ZVApiEndpoint& endpoint) { return endpoint.forRU == russianFirst; });
    std::ranges::stable_partition(order, [&](const ZVApiEndpoint& endpoint) {
        return std::ranges::find(verdicts, endpoint.id, &RouteMemory::Verdict::ep) == verdicts.end();
    });
    return order;
}

void ZVApiRoute::mark(const QString& ep, double holdSeconds, const QString& why) {
    if (canFailOver()) memory_.mark(currentNet(), ep, holdSeconds, why);
}

Task<> ZVApiRoute::learnRegion(QString net) {
    const double now = options_.clock->now();
    const auto known = memory_.region(net);
    if ((known && now - known->at < kRegionFreshSeconds) || options_.regionURLs.empty() || !canFailOver()) co_return;

    if (!regionFlight_.contains(net)) {
        if (regionTried_.contains(net) && now - regionTried_[net] < kProbeRetrySeconds) co_return;
        regionTried_[net] = now;
        regionFlight_[net] = probes_.share(probeRegion(net));
    }
    co_await regionFlight_[net];
}

Task<> ZVApiRoute::probeRegion(QString net) {
    const ScopeExit landed([&] { regionFlight_.erase(net); });
    if (const auto ru = co_await fetchRegion()) {
        memory_.setRegion(net, *ru);
        regionTried_.erase(net);
    }
}

/// Asks every region URL at once; the first answer ends the rest.
Task<std::optional<int>> ZVApiRoute::fetchRegion() {
    const Promise<std::optional<int>> first;
    std::size_t pending = options_.regionURLs.size();
    TaskScope asks;
    for (const QUrl& url : options_.regionURLs) {
        asks.start([&, url]() -> Task<> {
            const auto ru = co_await askRegion(sessionFor(url), url);
            if (--pending == 0 || ru) first.resolve(ru);
        });
    }
    co_return co_await first;
}

} // namespace zv
