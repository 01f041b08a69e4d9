#include "services/talk/session/talk_session.h"

#include "runtime/net/url_parts.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kPollSeconds = 1;
constexpr double kDisconnectedSeconds = 3;
constexpr double kAssumedTurnLifetimeSeconds = 43200;

/// How long before the credentials expire to ask for new ones. An artist whose producer is there waits
/// almost to the end, since the producer normally renews first and then tells it to.
double turnLeadSeconds(double lifetime, double refreshFraction, bool followsPeer) {
    if (followsPeer) return std::min(lifetime * 0.1, 10.0);
    return std::max(lifetime * (1 - refreshFraction), std::min(lifetime * 0.25, 30.0));
}

int regionFlag(int value) {
    return value < 0 ? kRegionUnknown : value > 0;
}

std::optional<QString> lastQueryValue(UrlParts url, const QString& name) {
    QStringList items = url.query.value_or("").split('&');
    std::ranges::reverse(items);
    url.query = items.join('&');
    return url.queryValue(name);
}

} // namespace

ZVTalkSession::ZVTalkSession(ZVTalkConfig config, std::shared_ptr<ZVSessionSignaling> signaling, Clock& clock)
    : config_(std::move(config)),
      signaling_(signaling ? std::move(signaling) : std::make_shared<ZVHubSignaling>(clock)),
      clock_(clock),
      factory_({.allowLoopback = config_.allowLoopback,
                .legacyVideoCodecs = config_.legacyVideoCodecs,
                .processing = processesVoice()},
               device_) {
    signaling_->attach(*this, [this](const QString& line) { log(line); });
}

ZVTalkSession::~ZVTalkSession() {
    config_.log = nullptr;
    onPeerConnection = nullptr;
    stop();
}

void ZVTalkSession::log(const QString& line) const {
    if (config_.log) config_.log(QString("talk %1: %2").arg(isProducer() ? "продюсер" : "исполнитель", line));
}

std::optional<QUrl> ZVTalkSession::hubBase() const {
    return config_.server ? ZVHubSignaling::baseFrom(*config_.server) : std::nullopt;
}

Task<ZVTalkInvite> ZVTalkSession::createRoomWithToken(QString token) {
    ZVHubSignaling* hub = signaling_->primaryHub();
    const auto base = hubBase();
    if (!hub || !base) throw ZVTalkError("нет адреса hub (config.server; http:// — только 127.0.0.1)");
    rearmIfStopped();
    co_return co_await hub->createRoomAt(*base, token);
}

Task<ZVHubSignaling::Deletion> ZVTalkSession::closeRoom(QString room, QString token, double timeoutSeconds) const {
    const auto base = hubBase();
    if (!base) co_return {false, "нет адреса hub"};
    co_return co_await ZVHubSignaling::deleteRoom(room, *base, token, timeoutSeconds);
}

void ZVTalkSession::start() {
    openChannel("start без комнаты");
}

bool ZVTalkSession::resumeRoomWithKey(const QString& key) {
    ZVHubSignaling* hub = signaling_->primaryHub();
    const auto base = hubBase();
    if (!hub || !base || key.isEmpty()) return false;
    hub->setServer(*base, key);
    openChannel("возврат в комнату не вышел");
    return true;
}

std::optional<ZVTalkError> ZVTalkSession::joinWithURL(const QString& url) {
    const UrlParts link = UrlParts::parse(url).value_or(UrlParts{});
    const QString key = lastQueryValue(link, "invite").value_or("");
    const auto base = ZVHubSignaling::baseFrom(config_.server.value_or(link.queryValue("server").value_or("")));
    ZVHubSignaling* hub = signaling_->primaryHub();
    const bool ours = link.scheme.value_or(QString()).toLower() == "zolvane";
    if (!ours || key.isEmpty() || !hub || !base) return ZVTalkError("ссылка приглашения не та");
    hub->setServer(*base, key);
    start();
    return std::nullopt;
}

void ZVTalkSession::openChannel(const char* failure) {
    if (!signaling_->open()) log(failure);
    if (!tick_.isActive() && !stopped_) tick_ = clock_.every(kPollSeconds, [this] { poll(); });
}

void ZVTalkSession::stop() {
    if (stopped_) return;
    if (stats_.hubConnected) signaling_->bye();
    stopped_ = true;
    tick_.cancel();
    closePC();
    signaling_->close();
    stats_.hubConnected = false;
    device_->close();
    signaling_->invalidate();
}

void ZVTalkSession::rearmIfStopped() {
    if (!stopped_) return;
    signaling_->reset();
    stopped_ = false;
    shownLink_ = ZVTalkLink::none;
    shownRoute_ = ZVTalkRoute::unknown;
    pendingCandidates_.clear();
    stats_ = {};
    device_->reopen();
    log("новый цикл после stop");
}

void ZVTalkSession::sendApp(const Json& body) {
    if (!encodeSignal(body)) return log("сообщение приложения не годится для JSON — не отправлено");
    if (stats_.hubConnected) signal({{"kind", "app"}, {"body", body}});
}

ZVTalkStats ZVTalkSession::stats() const {
    const ZVTAudioDevice::Counters blocks = device_->counters();
    ZVTalkStats stats = stats_;
    stats.pushed = blocks.pushed;
    stats.dropped = blocks.dropped;
    stats.pulled = blocks.pulled;
    stats.pullIdle = blocks.pullIdle;
    return stats;
}

void ZVTalkSession::signalingConnected(bool peerPresent, const TalkIceServers& iceServers) {
    stats_.hubConnected = true;
    stats_.hubRefused = false;
    stats_.peerPresent = peerPresent;
    setIce(iceServers);
    log(formatText("hub: вошёл, второй %s, TURN-серверов %zu, срок TURN %lld", peerPresent ? "уже здесь" : "ещё нет",
                   iceServers_.size(), static_cast<long long>(iceExpiry_)));
    tellLater(onPeer, peerPresent);
    if (isProducer()) offer(connection_ != nullptr);
}

void ZVTalkSession::signalingPeerPresent(bool present) {
    stats_.peerPresent = present;
    log(present ? "hub: второй вошёл" : "hub: второй ушёл");
    if (present) tellLater(onPeer, true);
    if (!present || isProducer()) closePC();
    if (!present) tellLater(onPeer, false);
    if (isProducer()) offer(false);
}

void ZVTalkSession::signalingIceServers(const TalkIceServers& iceServers) {
    setIce(iceServers);
    ++stats_.turnRefreshes;
    log(formatText("TURN: новые учётные данные, срок %lld", static_cast<long long>(iceExpiry_)));
    if (!connection_) return;
    reconfigure();
    if (isProducer()) {
        signal({{"kind", "turn"}});
    } else {
        restartIceQ();
    }
}

void ZVTalkSession::signalingLost(bool final) {
    stats_.hubConnected = false;
    if (!final) {
        ++stats_.hubReconnects;
        return;
    }
    closePC();
    stats_.hubRefused = true;
}

void ZVTalkSession::signalingRegion(int self, int peer) {
    selfRU_ = regionFlag(self);
    peerRU_ = regionFlag(peer);
}

void ZVTalkSession::signal(const Json& message) {
    if (!config_.sealer) return signaling_->sendData(message);
    if (const auto envelope = config_.sealer->seal(message)) return signaling_->sendData(*envelope);
    log(QString("печать: ключа комнаты нет — сигнал «%1» не отправлен").arg(jsonText(message, "kind").value_or("?")));
}

void ZVTalkSession::signalingData(const Json& data) {
    if (stopped_) return;
    if (!config_.sealer || !data.is_object() || data == signalFarewell()) return handle(data);
    if (const auto opened = config_.sealer->open(data)) return handle(*opened);
    rejectUnsealed(data);
}

void ZVTalkSession::rejectUnsealed(const Json& data) {
    ++stats_.sealRejected;
    if (jsonText(data, "kind") == "sdp" || jsonText(data, "sdp")) {
        ++stats_.sdpRejected;
        log("печать: SDP не из конверта комнаты — отказ (отпечаток DTLS не принят)");
    } else {
        log("печать: сообщение второго не из конверта комнаты — отброшено");
    }
}

void ZVTalkSession::handle(const Json& message) {
    const QString kind = jsonText(message, "kind").value_or("");
    if (kind == "sdp") {
        takeDescription(message);
    } else if (kind == "ice") {
        takeCandidate(message);
    } else if (kind == "turn" && !isProducer() && stats_.hubConnected) {
        log("TURN: продюсер обновился — прошу свои");
        askForIceServers();
    } else if (kind == "restart" && isProducer()) {
        log("исполнитель просит ICE restart");
        ++stats_.iceRestarts;
        offer(connection_ != nullptr);
    } else if (kind == "bye") {
        closePC();
    } else if (const Json* body = jsonObject(message, "body"); body && kind == "app") {
        tellLater(onApp, *body);
    }
}

void ZVTalkSession::setIce(const TalkIceServers& servers) {
    iceServers_ = servers;
    // WebRTC would refuse the whole list for one such entry.
    std::erase_if(iceServers_, [](const TalkIceServer& server) { return server.urls.isEmpty(); });
    iceExpiry_ = 0;
    for (const TalkIceServer& server : iceServers_) {
        if (server.expiresAt != 0 && (iceExpiry_ == 0 || server.expiresAt < iceExpiry_)) iceExpiry_ = server.expiresAt;
    }
    if (iceExpiry_ != 0) iceLifetime_ = static_cast<double>(iceExpiry_) - clock_.now();
}

void ZVTalkSession::askForIceServers() {
    signaling_->requestIceServers();
    iceExpiry_ = 0;
}

void ZVTalkSession::poll() {
    if (disconnectedSince_ && clock_.uptime() - *disconnectedSince_ > kDisconnectedSeconds) {
        log("ICE: нет связи 3 с — restart");
        restartIceQ();
    }
    refreshTurnIfDue();
    if (!connection_) return setLink(ZVTalkLink::none);
    connection_->requestStats([this](const StatsReport& report) { setLink(digest_.digest(report, stats_)); });
}

void ZVTalkSession::refreshTurnIfDue() {
    if (iceExpiry_ == 0 || !stats_.hubConnected) return;
    const double lifetime = iceLifetime_ > 0 ? iceLifetime_ : kAssumedTurnLifetimeSeconds;
    const double remaining = static_cast<double>(iceExpiry_) - clock_.now();
    const bool followsPeer = !isProducer() && stats_.peerPresent;
    if (remaining >= turnLeadSeconds(lifetime, config_.turnRefreshFraction, followsPeer)) return;
    log(formatText("TURN: до конца срока %.0f с — прошу новые", remaining));
    askForIceServers();
}

void ZVTalkSession::setLink(ZVTalkLink link) {
    stats_.link = link == ZVTalkLink::connected && !stats_.hubConnected ? ZVTalkLink::weak : link;
    publish();
}

void ZVTalkSession::publish() {
    if (stats_.link == shownLink_ && stats_.route == shownRoute_) return;
    shownLink_ = stats_.link;
    shownRoute_ = stats_.route;
    log(talkStateLine(stats_));
    tellLater(onState, shownLink_, shownRoute_);
}

} // namespace zv
