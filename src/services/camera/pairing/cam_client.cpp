#include "services/camera/pairing/cam_client.h"

#include "runtime/numbers.h"
#include "services/camera/pairing/cam_race.h"

#include <algorithm>

namespace zv {
namespace {

using Session = std::shared_ptr<CamSession>;

// Even when the budget is spent.
constexpr double kShortestBrowseSeconds = 0.1;
constexpr double kShortestHandshakeSeconds = 0.5;

} // namespace

CamLinkState CamLinkState::from(const std::exception& error) {
    if (const auto* known = dynamic_cast<const CamError*>(&error)) {
        switch (known->kind()) {
        case CamError::Kind::timeout: return {Kind::notFound};
        case CamError::Kind::rejected: return {.kind = Kind::refused, .refusal = known->refusal()};
        case CamError::Kind::localNetworkDenied: return {Kind::localNetworkDenied};
        case CamError::Kind::badServerProof:
        case CamError::Kind::wrongMacKey: return {Kind::wrongMac};
        default: break;
        }
    }
    return {.kind = Kind::failed, .text = error.what()};
}

CamClient::CamClient(CamPairBook book, QString name, double timeoutSeconds, Clock& clock, LogLine log)
    : book_(std::move(book)),
      name_(std::move(name)),
      timeoutSeconds_(timeoutSeconds),
      clock_(clock),
      log_(log ? std::move(log) : [](const QString&) {}) {}

Task<Session> CamClient::pair(CamCode code) {
    return finish({std::move(code)});
}

Task<Session> CamClient::reconnect(std::optional<std::vector<CamPeer>> hosts) {
    if (!hosts) hosts = co_await book_.all();
    if (hosts->empty()) throw CamError::badCode("no paired Mac");
    co_return co_await finish({hosts->begin(), hosts->end()});
}

Task<Session> CamClient::finish(std::vector<Target> targets) {
    report({CamLinkState::Kind::searching});
    Call call{clock_.uptime()};
    std::vector<Task<Session>> attempts;
    attempts.push_back(connectByDiscovery(targets, call));
    for (const Target& target : targets) {
        const auto [hosts, port] =
            std::visit([](const auto& given) { return std::pair(given.hosts, given.port); }, target);
        if (port == 0) continue;
        for (const QString& host : hosts) attempts.push_back(connect({host, port, "direct " + host, target}, call));
    }

    Session session;
    try {
        session = co_await firstSuccess<Session>(std::move(attempts), [](const Session& late) { late->close(); });
    } catch (const std::exception& error) {
        report(CamLinkState::from(error));
        throw;
    }
    report({CamLinkState::Kind::connected, session->peer().id(), session->via()});
    co_return session;
}

Task<Session> CamClient::connectByDiscovery(std::vector<Target> targets, Call& call) {
    QStringList names;
    for (const Target& target : targets)
        names << std::visit([](const auto& given) { return given.bonjourName(); }, target);
    const BonjourService found = co_await browse(names, call);
    co_return co_await connect(
        {found.host, found.port, "bonjour " + bonjourEndpoint(found.name), targets[names.indexOf(found.name)]}, call);
}

Task<BonjourService> CamClient::browse(QStringList names, Call& call) {
    const Promise<BonjourService> result;
    QString lastWait;
    const auto endIfDenied = [&](const CamNetFailure& failure) {
        if (CamDenial::verdict(failure) == CamWaitVerdict::denied)
            result.reject(CamError::localNetworkDenied("bonjour " + failure.text));
    };
    const auto found = [&](const BonjourService& service) {
        log_("bonjour: found " + service.name);
        result.resolve(service);
    };
    const auto waiting = [&](const CamNetFailure& failure) {
        if (std::exchange(lastWait, failure.text) != failure.text) log_("bonjour: waiting " + failure.text);
        endIfDenied(failure);
    };
    const auto failed = [&](const CamNetFailure& failure) {
        log_("bonjour: failed " + failure.text);
        endIfDenied(failure);
        result.reject(CamError::network("bonjour " + failure.text));
    };
    const BonjourBrowser browser(std::move(names), clock_, {found, waiting, failed});
    const Timer deadline = clock_.after(std::max(secondsLeft(call), kShortestBrowseSeconds), [&] {
        result.reject(CamError::timeout("bonjour: not found" + (lastWait.isEmpty() ? "" : "; " + lastWait)));
    });
    co_return co_await result;
}

Task<Session> CamClient::connect(Route route, Call& call) {
    if (secondsLeft(call) <= 0) throw CamError::timeout("before connect");
    try {
        const Session session = co_await connectAndShakeHands(route, call);
        log_(route.via + ": " + (session->mode() == CamMode::known ? "back" : "paired") + " in " + elapsed(call));
        co_return session;
    } catch (const CamFinal& final) {
        log_(route.via + ": " + final.what());
        const bool pairing = std::holds_alternative<CamCode>(route.target);
        // Another of our routes may be the one that has just used the offer.
        if (pairing && final.error.refusal() == CamRefusal::unknownPair) throw final.error;
        if (pairing || final.error.refusal() != CamRefusal::forgotten) throw;
    } catch (const std::runtime_error& error) {
        log_(route.via + ": " + error.what());
        if (QString(error.what()).contains("Operation canceled")) throw CamError::timeout(route.via + ": handshake");
        throw;
    }
    co_await uncancellable(dropForgetfulHost(std::get<CamPeer>(route.target), route.via));
    throw CamFinal(CamError::rejected(CamRefusal::forgotten));
}

Task<Session> CamClient::connectAndShakeHands(const Route& route, Call& call) {
    const auto log = [&](const QString& line) { log_(route.via + ": " + line); };
    const auto connection =
        std::make_shared<FrameConn>(co_await waitReady(route.host, route.port, clock_, secondsLeft(call), log));
    log("tcp ready " + elapsed(call));
    const Timer guard =
        clock_.after(std::max(secondsLeft(call), kShortestHandshakeSeconds), [&] { connection->cancel(); });
    co_return co_await handshake(connection, route, call);
}

Task<> CamClient::dropForgetfulHost(CamPeer host, QString via) {
    try {
        co_await book_.forget(host.id());
    } catch (const std::runtime_error&) {
        // The next refusal tries again.
    }
    log_(via + ": Mac forgot this camera — removed " + host.shortId());
}

QString CamClient::elapsed(const Call& call) const {
    return QString::number(saturate((clock_.uptime() - call.startedAt) * 1000)) + " ms";
}

void CamClient::report(const CamLinkState& state) const {
    if (const auto callback = onState) callback(state);
}

} // namespace zv
