#include "standins/web/web_server.h"

#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <stdexcept>

namespace zv::standin {
namespace {

constexpr qint64 kMaxHeadBytes = 65536;
constexpr int kHandshakePatienceMs = 60'000;

bool matches(const QString& pattern, const QString& path) {
    return std::ranges::equal(pattern.split('/'), path.split('/'), [](const QString& wanted, const QString& given) {
        return wanted == "*" || wanted == given;
    });
}

/// Hands a connection, with its upgrade request still unread, to Qt's WebSocket server.
void acceptUpgrade(QSslSocket& socket, std::function<void(QWebSocket&)> onOpen) {
    auto* upgrader = new QWebSocketServer({}, QWebSocketServer::NonSecureMode, socket.parent());
    QObject::disconnect(&socket, &QSslSocket::readyRead, nullptr, nullptr);
    QObject::disconnect(&socket, &QSslSocket::disconnected, nullptr, nullptr);
    QObject::connect(upgrader, &QWebSocketServer::newConnection, upgrader, [upgrader, onOpen = std::move(onOpen)] {
        QWebSocket* webSocket = upgrader->nextPendingConnection();
        webSocket->setParent(upgrader);
        QObject::connect(webSocket, &QWebSocket::disconnected, upgrader, &QObject::deleteLater);
        onOpen(*webSocket);
    });
    upgrader->handleConnection(&socket);
}

} // namespace

WebServer::WebServer(const test::TestCertificate& certificate) : tls_(QSslConfiguration::defaultConfiguration()) {
    tls_.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(certificate.certificatePem)));
    tls_.setPrivateKey(QSslKey(QByteArray::fromStdString(certificate.keyPem), QSsl::Ec));
    tls_.setPeerVerifyMode(QSslSocket::VerifyNone);
    context_.moveToThread(&thread_);
    thread_.start();
}

WebServer::~WebServer() {
    stop();
}

quint16 WebServer::listen(const QString& address, quint16 port) {
    return run([&] {
        auto listener = std::make_unique<QSslServer>();
        listener->setSslConfiguration(tls_);
        listener->setHandshakeTimeout(kHandshakePatienceMs);
        if (!listener->listen(QHostAddress(address), port))
            throw std::runtime_error(listener->errorString().toStdString());
        QObject::connect(listener.get(), &QSslServer::pendingConnectionAvailable, &context_,
                         [this, source = listener.get()] {
                             while (QTcpSocket* socket = source->nextPendingConnection())
                                 serve(*static_cast<QSslSocket*>(socket));
                         });
        return (listeners_[address] = std::move(listener))->serverPort();
    });
}

void WebServer::stopListening(const QString& address) {
    run([&] { listeners_.erase(address); });
}

void WebServer::stop() {
    if (!thread_.isRunning()) return;
    run([&, owner = QThread::currentThread()] {
        listeners_.clear();
        context_.moveToThread(owner);
    });
    thread_.quit();
    thread_.wait();
}

void WebServer::route(const QByteArray& method, const QString& path, Handler handler) {
    run([&] { routes_.insert(routes_.begin(), {method, path, std::move(handler), {}}); });
}

void WebServer::routeUpgrade(const QString& path, UpgradeHandler handler) {
    run([&] { routes_.insert(routes_.begin(), {"GET", path, {}, std::move(handler)}); });
}

void WebServer::addFault(Fault fault) {
    run([&] { faults_.push_back(std::move(fault)); });
}

void WebServer::clearFaults() {
    run([&] { faults_.clear(); });
}

void WebServer::releaseHeldAnswers() {
    run([&] {
        for (const auto& [socket, response] : std::exchange(held_, {})) {
            if (socket) answer(*socket, response, std::nullopt);
        }
    });
}

std::vector<Request> WebServer::requests(const QString& prefix) {
    std::vector<Request> found = run([&] { return requests_; });
    std::erase_if(found, [&](const Request& request) { return !request.path.startsWith(prefix); });
    return found;
}

void WebServer::serve(QSslSocket& socket) {
    const auto readRequests = [this, &socket, incoming = std::make_shared<Incoming>()] {
        while (readRequest(socket, *incoming)) *incoming = {};
    };
    QObject::connect(&socket, &QSslSocket::disconnected, &socket, &QObject::deleteLater);
    QObject::connect(&socket, &QSslSocket::readyRead, &socket, readRequests);
    readRequests();
}

/// Returns true when it has dealt with a whole request, and the connection may carry another.
bool WebServer::readRequest(QSslSocket& socket, Incoming& incoming) {
    if (!incoming.request && !readHead(socket, incoming)) return false;
    Request& request = *incoming.request;
    const std::optional<Fault>& fault = incoming.fault;
    if (fault && fault->kind == Fault::Kind::stallUpload) {
        socket.setReadBufferSize(1);
        return false;
    }
    const qint64 bodyBytes = request.header("Content-Length").toLongLong();
    if (socket.bytesAvailable() < bodyBytes) return false;
    request.body = socket.read(bodyBytes);
    requests_.push_back(request);

    if (fault && fault->kind == Fault::Kind::silence) return true;
    const bool replaced = fault && (fault->kind == Fault::Kind::answer || fault->kind == Fault::Kind::raw);
    const Response response = replaced ? fault->response : responseTo(request);
    if (request.method == "HEAD") {
        socket.write(response.head());
    } else {
        answer(socket, response, fault);
    }
    return true;
}

/// Returns true when an ordinary request has begun; an upgrade is dealt with here.
bool WebServer::readHead(QSslSocket& socket, Incoming& incoming) {
    const QByteArray buffered = socket.peek(kMaxHeadBytes);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) return false;
    std::optional<Request> request = Request::parseHead(buffered.left(end));
    if (!request) {
        socket.abort();
        return false;
    }
    request->tlsVersion = socket.sessionProtocol() == QSsl::TlsV1_2 ? "1.2" : "1.3";
    std::optional<Fault> fault = takeFault(*request);
    if (!fault && request->header("Upgrade").toLower() == "websocket") {
        const std::optional<Response> refusal = offerUpgrade(socket, *request);
        if (!refusal) return false;
        fault = Fault{.response = *refusal};
    }
    socket.skip(end + 4);
    incoming = {std::move(request), std::move(fault)};
    return true;
}

std::optional<Fault> WebServer::takeFault(const Request& request) {
    for (Fault& fault : faults_) {
        if (fault.times == 0 || !request.path.startsWith(fault.path)) continue;
        if (!fault.host.isEmpty() && fault.host != request.host) continue;
        --fault.times;
        return fault;
    }
    return std::nullopt;
}

Response WebServer::responseTo(const Request& request) const {
    for (const Route& route : routes_) {
        if (!route.handler || route.method != request.method || !matches(route.path, request.path)) continue;
        try {
            return route.handler(request);
        } catch (const Response& early) {
            return early;
        }
    }
    return {404};
}

/// Returns the refusal, or none when a route has taken the connection.
std::optional<Response> WebServer::offerUpgrade(QSslSocket& socket, const Request& request) {
    for (const Route& route : routes_) {
        if (!route.upgradeHandler || !matches(route.path, request.path)) continue;
        Upgrade upgrade{request};
        try {
            route.upgradeHandler(upgrade);
        } catch (const Response& early) {
            return early;
        }
        if (upgrade.refusal) return upgrade.refusal;
        if (!upgrade.onOpen) continue;
        requests_.push_back(request);
        acceptUpgrade(socket, std::move(upgrade.onOpen));
        return std::nullopt;
    }
    return Response{404};
}

void WebServer::answer(QSslSocket& socket, const Response& response, const std::optional<Fault>& fault) {
    const Fault::Kind kind = fault ? fault->kind : Fault::Kind::answer;
    if (kind == Fault::Kind::hold) {
        held_.emplace_back(&socket, response);
        return;
    }
    if (kind == Fault::Kind::raw) {
        socket.write(response.body);
        if (!fault->flood.isEmpty()) flood(socket, fault->flood);
        return;
    }
    const QByteArray bytes = response.head() + response.body;
    socket.write(kind == Fault::Kind::stallBody ? bytes.chopped(1) : bytes);
}

void WebServer::flood(QSslSocket& socket, const QByteArray& bytes) {
    // Kept a little ahead of the client, so that only what it reads is made; and ended far beyond any bound of
    // the client's, so that a client that has none fails its test instead of filling the machine's memory.
    constexpr qint64 kAheadBytes = 256 * 1024;
    constexpr qint64 kLastBytes = qint64{256} << 20;
    const auto topUp = [&socket, bytes, sent = std::make_shared<qint64>(0)] {
        while (socket.state() == QAbstractSocket::ConnectedState &&
               socket.bytesToWrite() + socket.encryptedBytesToWrite() < kAheadBytes) {
            if (*sent > kLastBytes) return socket.disconnectFromHost();
            *sent += socket.write(bytes);
        }
    };
    QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, topUp);
    topUp();
}

} // namespace zv::standin
