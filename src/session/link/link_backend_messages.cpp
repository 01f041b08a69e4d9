// The app messages that the link exchanges with the producer.

#include "runtime/background.h"
#include "runtime/numbers.h"
#include "services/room/name_box.h"
#include "session/link/link_backend.h"

#include <ranges>

namespace zv {
namespace {

constexpr std::size_t kMaxProbedNodes = 8;

std::optional<ZVLinkGrade> gradeOf(double code) {
    for (const ZVLinkGrade grade : {ZVLinkGrade::poor, ZVLinkGrade::fair, ZVLinkGrade::good}) {
        if (saturate<int>(code) == static_cast<int>(grade)) return grade;
    }
    return std::nullopt;
}

/// The well-formed ones among the first nodes of a probe request.
std::vector<NodeProbe::Target> nodesOf(const Json& request) {
    std::vector<NodeProbe::Target> nodes;
    const Json* listed = jsonArray(request, "nodes");
    if (!listed || !std::ranges::all_of(*listed, &Json::is_object)) return nodes;
    for (std::size_t index = 0; index < std::min(listed->size(), kMaxProbedNodes); ++index) {
        const QString name = jsonText((*listed)[index], "name").value_or(QString());
        const QString relay = jsonText((*listed)[index], "relay").value_or(QString());
        if (EngineInvite::nodeName(name) && EngineInvite::valid(relay)) nodes.push_back({name, relay});
    }
    return nodes;
}

} // namespace

void LinkBackend::app(const Json& message) {
    const auto keepAlive = weak_from_this().lock();
    if (const Json* request = jsonObject(message, "probe")) {
        probe(*request);
    } else if (const Json* who = jsonObject(message, "who")) {
        takeProducerName(*who);
    } else if (const auto loss = jsonNumber(message, "loss")) {
        report(SessionEvents::PeerLoss{*loss >= 0 ? loss : std::nullopt});
    } else if (const auto grade = jsonNumber(message, "grade")) {
        report(SessionEvents::PeerGrade{gradeOf(*grade)});
    } else if (const Json* reserve = jsonObject(message, "reserve")) {
        takeReserve(*reserve);
    } else if (const auto invite = EngineInvite::parse(message); invite && !stopped_) {
        takeInvite(*invite);
    }
}

void LinkBackend::peerChanged(bool present) {
    peer_ = present;
    const bool needsEngine = present && !engine_;
    log_(QString("разговор: продюсер ") + (present ? "в комнате" : "вышел") +
         (needsEngine ? " — прошу адрес движка" : ""));
    report(SessionEvents::TalkPeer{present});
    announcedName_.reset();
    verdictSend_.reset();

    if (present) {
        announceName();
        if (needsEngine) askEngine();
    } else {
        report(SessionEvents::PeerGrade{});
    }
}

void LinkBackend::producerQuit() {
    video_.forgetPeer();
    report(SessionEvents::ProducerQuit{});
}

void LinkBackend::askEngine() {
    talk_.sendApp({{"want", "engine"}});
}

void LinkBackend::showMyName() {
    const QString name = myName().trimmed();
    if (name.isEmpty() || name == shownName_) return;
    shownName_ = name;
    report(SessionEvents::Me{name});
}

void LinkBackend::announceName() {
    showMyName();
    const QString name = myName().trimmed();
    if (!peer_ || stopped_ || name.isEmpty() || name == announcedName_) return;
    announcedName_ = name;
    talk_.sendApp({{"who", {{"name", name}}}});
}

void LinkBackend::takeProducerName(const Json& who) {
    const QString name = ZVRoomNameBox::sanitize(jsonText(who, "name").value_or(QString()));
    if (!stopped_ && !name.isEmpty()) report(SessionEvents::TalkName{name});
}

void LinkBackend::takeReserve(const Json& reserve) {
    const auto hub = jsonText(reserve, "hub");
    const auto key = jsonText(reserve, "key");
    if (moveSig_ && hub && key && ZVHubSignaling::baseFrom(*hub)) moveSig_->setReserve(*hub, *key);
}

void LinkBackend::probe(const Json& request) {
    const auto id = jsonInteger(request, "id");
    auto nodes = nodesOf(request);
    if (stopped_ || probing_ || !id || nodes.empty()) return;
    for (const NodeProbe::Target& node : nodes) nodeNames_[node.relay] = node.name;
    probing_ = true;
    tasks_.startNow(runProbe(*id, std::move(nodes)));
}

Task<> LinkBackend::runProbe(std::int64_t id, std::vector<NodeProbe::Target> nodes) {
    const auto token = invite_ ? invite_->relayToken : std::nullopt;
    const std::vector<Json> legs = co_await inBackground(std::bind_front(probeRunner, std::move(nodes), token));
    probing_ = false;
    if (stopped_) co_return;

    // "switch" tells the producer that this performer can change relays during a session.
    lastProbeResult_ = Json{{"probe_result", {{"id", id}, {"switch", 1}, {"legs", legs}}}};
    talk_.sendApp(*lastProbeResult_);
    ++probesAnswered_;
}

QString LinkBackend::nodeLabel() const {
    if (!invite_) return {};
    const auto known = nodeNames_.find(invite_->connect);
    const QString node = known != nodeNames_.end() ? known->second : invite_->connect;
    return invite_->via ? *invite_->via + '>' + node : node;
}

} // namespace zv
