#include "standins/rooms/signal_routes.h"

#include "runtime/net/url_parts.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QUuid>

#include <utility>

namespace zv::standin {
namespace {

constexpr qint64 kRoomLifeSeconds = 24 * 3600;

} // namespace

void SignalRoutes::Line::send(const Json& message) const {
    if (socket_) socket_->sendTextMessage(QString::fromUtf8(dumpJson(message)));
}

void SignalRoutes::Line::close(int code, const QString& reason) {
    if (QWebSocket* socket = release()) socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

void SignalRoutes::Line::cut() {
    if (QWebSocket* socket = release()) socket->abort();
}

QWebSocket* SignalRoutes::Line::release() {
    for (const auto& connection : std::exchange(connections_, {})) QObject::disconnect(connection);
    return std::exchange(socket_, nullptr);
}

void SignalRoutes::setTurnServer(TurnServer turn) {
    server_.run([&] { turn_ = std::move(turn); });
}

void SignalRoutes::setClientsInRussia(std::optional<bool> inRussia) {
    server_.run([&] { clientsInRussia_ = inRussia; });
}

std::vector<Json> SignalRoutes::received() {
    return server_.run([&] { return received_; });
}

void SignalRoutes::open(Line& line, QWebSocket& socket, std::function<void(const Json&)> onMessage,
                        std::function<void()> onGone) {
    const auto read = [this, onMessage = std::move(onMessage)](const QString& text) {
        const Json message = parseJson(text.toUtf8()).value_or(Json());
        received_.push_back(message);
        onMessage(message);
    };
    const auto gone = [&line, onGone = std::move(onGone)] {
        line.release();
        onGone();
    };
    line.socket_ = &socket;
    line.connections_ = {QObject::connect(&socket, &QWebSocket::textMessageReceived, server_.context(), read),
                         QObject::connect(&socket, &QWebSocket::disconnected, server_.context(), gone),
                         QObject::connect(&socket, &QObject::destroyed, server_.context(), gone)};
}

Json SignalRoutes::iceServers() {
    if (!turn_) return Json::array();
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + turn_->lifeSeconds;
    const QByteArray username = QByteArray::number(expiresAt) + ":client" + QByteArray::number(++credentialsIssued_);
    const QByteArray proof =
        QMessageAuthenticationCode::hash(username, turn_->staticAuthSecret, QCryptographicHash::Sha1);
    Json urls = Json::array();
    for (const QString& url : turn_->urls) urls.push_back(url);
    return Json::array({{{"urls", urls},
                         {"username", username.toStdString()},
                         {"credential", proof.toBase64().toStdString()},
                         {"expires_at", expiresAt}}});
}

Json SignalRoutes::regionFlag() const {
    return clientsInRussia_ ? Json(int{*clientsInRussia_}) : Json();
}

QString SignalRoutes::nodeOf(const QString& host) {
    const QString label = firstHostLabel(host.section(':', 0, 0));
    return label.endsWith("-ru") ? label.chopped(3) : label;
}

QString SignalRoutes::randomToken() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

qint64 SignalRoutes::expiry() {
    return QDateTime::currentSecsSinceEpoch() + kRoomLifeSeconds;
}

Response SignalRoutes::refusal(int status, const char* word) {
    return Response::json({{"error", word}}, status);
}

} // namespace zv::standin
