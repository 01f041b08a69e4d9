#include "services/talk/signaling/hub_signaling.h"

#include "runtime/encoding.h"
#include "services/placement/net_hosts.h"

namespace zv {
namespace {

using Delegate = ZVSessionSignalingDelegate;

constexpr double kUpgradeTimeoutSeconds = 15;
constexpr std::uint64_t kMaxMessageBytes = 65536;
constexpr int kLastDoubledBackoffSeconds = 8;
constexpr int kLongestBackoffSeconds = 15;
constexpr int kNoCloseCode = 0;
constexpr int kPolicyViolation = 1008;
constexpr int kForbidden = 403;
constexpr int kGone = 410;

/// The hub may write a flag as a boolean or as a number.
std::optional<bool> flagOf(const Json& message, std::string_view key) {
    if (const auto number = jsonNumber(message, key)) return *number != 0;
    return jsonBool(message, key);
}

/// The hub writes a region as a number; anything else leaves it unknown.
int regionOf(const Json& message, std::string_view key) {
    const auto number = jsonNumber(message, key);
    return number ? int{*number != 0} : kRegionUnknown;
}

bool isLoopback(const QString& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

} // namespace

std::optional<QUrl> ZVHubSignaling::baseFrom(const QString& address) {
    const QUrl url(address.contains("://") ? address : "https://" + address, QUrl::StrictMode);
    const bool isSafe = url.scheme() == "https" || (url.scheme() == "http" && isLoopback(url.host()));
    if (!url.isValid() || url.host().isEmpty() || !isSafe) return std::nullopt;
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QUrl ZVHubSignaling::wsFrom(const QUrl& base, const QString& key) {
    QUrl url = base;
    url.setScheme(base.scheme() == "http" ? "ws" : "wss");
    url.setPath("/ws");
    url.setQuery("t=" + percentEncode(key), QUrl::StrictMode);
    return url;
}

void ZVHubSignaling::setServer(const QUrl& base, const QString& key) {
    wsURL_ = wsFrom(base, key);
}

void ZVHubSignaling::attach(ZVSessionSignalingDelegate& delegate, LogLine log) {
    attachment_ = {delegate, std::move(log)};
}

bool ZVHubSignaling::open() {
    if (!wsURL_) return false;
    wsOpen();
    return true;
}

void ZVHubSignaling::sendData(const Json& message) {
    send({{"type", "signal"}, {"data", message}});
}

void ZVHubSignaling::requestIceServers() {
    send({{"type", "turn"}});
}

void ZVHubSignaling::bye() {
    if (up_) send({{"type", "bye"}});
}

void ZVHubSignaling::close() {
    stopped_ = true;
    dropSocket();
}

void ZVHubSignaling::reset() {
    dropSocket();
    stopped_ = false;
    backoffSeconds_ = kFirstBackoffSeconds;
    wsURL_.reset();
}

void ZVHubSignaling::invalidate() {
    dropSocket();
    requests_.dropAll();
}

void ZVHubSignaling::send(const Json& message) {
    if (ws_) ws_->send(QString::fromUtf8(dumpJson(message)));
}

void ZVHubSignaling::wsOpen() {
    if (stopped_) return;
    dropSocket();
    const HttpRequest request{.url = *wsURL_, .timeoutSeconds = kUpgradeTimeoutSeconds};
    ws_ = std::make_unique<WebSocket>(ZVNet::session(*wsURL_), request, kMaxMessageBytes);
    reading_.start(wsRecv());
}

void ZVHubSignaling::dropSocket() {
    reading_.dropAll();
    reconnect_.cancel();
    connection_.renew();
    if (ws_) ws_->close();
    ws_.reset();
    up_ = false;
}

Task<> ZVHubSignaling::wsRecv() {
    const Lifetime::Token connection = connection_.token();
    try {
        while (!connection.expired()) {
            const WebSocket::Message frame = co_await ws_->receive();
            if (frame.binary) continue;
            hear(frame.data);
        }
    } catch (const WebSocket::Closed& closed) {
        wsLost(closed.code.value_or(kNoCloseCode), closed.what());
    } catch (const WebSocket::Refused& refused) {
        wsLost(kNoCloseCode, refused.what());
    } catch (const NetError& error) {
        wsLost(kNoCloseCode, error.what());
    }
}

void ZVHubSignaling::wsLost(int closeCode, const QString& description) {
    const int status = ws_->response() ? ws_->response()->status : 0;
    up_ = false;
    attachment_.log(formatText("hub: связь потеряна (закрытие %d, HTTP %d): ", closeCode, status) + description);

    const bool refused = closeCode == kPolicyViolation || status == kGone || status == kForbidden;
    if (refused) {
        attachment_.log("hub: вход по этому ключу больше невозможен — не переподключаюсь");
    } else {
        reconnect_ = clock_.after(backoffSeconds_, [this] { wsOpen(); });
        backoffSeconds_ = backoffSeconds_ < kLastDoubledBackoffSeconds ? 2 * backoffSeconds_ : kLongestBackoffSeconds;
    }
    attachment_.tell(&Delegate::signalingLost, refused);
}

void ZVHubSignaling::hear(QByteArrayView text) {
    if (const auto message = parseJsonObject(text)) hubMsg(*message);
}

void ZVHubSignaling::hubMsg(const Json& message) {
    const auto type = jsonText(message, "type");
    const TalkIceServers iceServers = decodeTalkIceServers(jsonMember(message, "ice_servers"));
    if (type == "welcome") {
        up_ = true;
        backoffSeconds_ = kFirstBackoffSeconds;
        selfRU_ = regionOf(message, "ru");
        if (!reportRegion(message, "peer_ru")) return;
        attachment_.tell(&Delegate::signalingConnected, flagOf(message, "peer_present").value_or(false), iceServers);
    } else if (type == "peer-joined") {
        if (reportRegion(message, "ru")) attachment_.tell(&Delegate::signalingPeerPresent, true);
    } else if (type == "peer-left") {
        attachment_.tell(&Delegate::signalingPeerPresent, false);
    } else if (type == "turn") {
        attachment_.tell(&Delegate::signalingIceServers, iceServers);
    } else if (type == "signal") {
        if (const Json* data = jsonObject(message, "data")) attachment_.tell(&Delegate::signalingData, *data);
    } else if (type == "error") {
        attachment_.log("hub: ошибка " + jsonText(message, "code").value_or(QString()));
    }
}

bool ZVHubSignaling::reportRegion(const Json& message, std::string_view peerKey) {
    const Lifetime::Token connection = connection_.token();
    attachment_.tell(&Delegate::signalingRegion, selfRU_, regionOf(message, peerKey));
    return !connection.expired();
}

} // namespace zv
