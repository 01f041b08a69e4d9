#include "runtime/net/web_socket.h"

#include "os/crypto.h"
#include "runtime/encoding.h"
#include "runtime/net/web_socket_handshake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <wslay/wslay.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

namespace zv {
namespace {

using Code = NetError::Code;

constexpr int kSecurePort = 443;
constexpr int kPlainPort = 80;
constexpr std::chrono::seconds kLinger(5);

NetError errorOf(const QSslSocket& socket, bool wasConnected) {
    if (wasConnected) return NetError(Code::connectionLost);
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError: return NetError::unreachable(Code::hostNotFound);
    case QAbstractSocket::NetworkError: return NetError::unreachable(Code::cannotConnect);
    case QAbstractSocket::SocketTimeoutError: return NetError(Code::timedOut);
    case QAbstractSocket::SslHandshakeFailedError: return NetError(Code::tlsFailed, socket.errorString());
    default: return NetError(Code::cannotConnect);
    }
}

/// Marks a socket that lingers, for `lingerWithoutTheLoop` to find.
constexpr const char* kLingering = "zv.lingering";

/// Lets the server hang up first: closing with its data unread would reset the connection, and
/// take our last messages with it. `gone` is settled as the socket is let go.
void lingerAndDelete(QSslSocket* socket, const Promise<>& gone) {
    socket->flush();
    socket->setProperty(kLingering, true);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] { socket->readAll(); });
    if (QObject* application = QCoreApplication::instance(); application && application->thread() == socket->thread()) {
        socket->setParent(application); // which may end first
    }
    const auto letGo = [socket, gone] {
        gone.resolve();
        socket->deleteLater();
    };
    QObject::connect(socket, &QSslSocket::disconnected, socket, letGo);
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, letGo);
    QTimer::singleShot(kLinger, socket, letGo);
}

} // namespace

/// Shared with the tasks that wait on it, so that they outlive the `WebSocket` safely.
class WebSocket::Connection : public QObject {
public:
    Connection(const HttpSession& session, HttpRequest request, std::uint64_t maxMessageBytes)
        : clock_(*session.clock), request_(std::move(request)) {
        createFramer(maxMessageBytes);
        connectSocket(session);
    }

    static Task<> opened(std::shared_ptr<Connection> self) { co_await self->opened_; }
    static Task<> gone(std::shared_ptr<Connection> self) { co_await self->gone_; }

    static Task<Message> receive(std::shared_ptr<Connection> self) {
        throwIfCancelled();
        while (self->inbox_.empty()) {
            if (self->ending_) std::rethrow_exception(self->ending_);
            co_await self->news_;
        }
        Message message = std::move(self->inbox_.front());
        self->inbox_.pop_front();
        co_return message;
    }

    static Task<bool> ping(std::shared_ptr<Connection> self, double timeoutSeconds) {
        const std::uint64_t number = ++self->pingsSent_;
        if (!self->send(WSLAY_PING, QByteArray::number(static_cast<qulonglong>(number)))) co_return false;
        const Promise<bool> answered = self->pings_[number];
        const Timer deadline = self->clock_.after(timeoutSeconds, [&] {
            answered.resolve(false);
            self->pings_.erase(number);
        });
        co_return co_await answered;
    }

    bool send(std::uint8_t opcode, const QByteArray& payload) {
        const wslay_event_msg message{opcode, byteSpan(payload).data(), byteSpan(payload).size()};
        if (ending_ || wslay_event_queue_msg(framer_.get(), &message) != 0) return false;
        if (isOpen_) wslay_event_send(framer_.get());
        return true;
    }

    void close(int code) {
        if (isOpen_) {
            wslay_event_queue_close(framer_.get(), static_cast<std::uint16_t>(code), nullptr, 0);
            wslay_event_send(framer_.get());
        }
        end(Closed(code, {}));
    }

    [[nodiscard]] const std::optional<HttpResponse>& response() const { return handshake_.response(); }

private:
    void createFramer(std::uint64_t maxMessageBytes) {
        const wslay_event_callbacks callbacks{
            .recv_callback = [](wslay_event_context_ptr, std::uint8_t* bytes, std::size_t size, int,
                                void* self) { return static_cast<Connection*>(self)->takeUnread({bytes, size}); },
            .send_callback = [](wslay_event_context_ptr, const std::uint8_t* bytes, std::size_t size, int, void* self)
                -> ssize_t { return static_cast<Connection*>(self)->socket_->write(toByteArray({bytes, size})); },
            .genmask_callback =
                [](wslay_event_context_ptr, std::uint8_t* mask, std::size_t size, void*) {
                    os::randomBytes({mask, size});
                    return 0;
                },
            .on_msg_recv_callback = [](wslay_event_context_ptr, const wslay_event_on_msg_recv_arg* message,
                                       void* self) { static_cast<Connection*>(self)->deliver(*message); },
        };
        wslay_event_context_ptr framer = nullptr;
        if (wslay_event_context_client_init(&framer, &callbacks, this) != 0) throw std::bad_alloc();
        framer_.reset(framer);
        wslay_event_config_set_max_recv_msg_length(framer, maxMessageBytes);
    }

    void connectSocket(const HttpSession& session) {
        const QUrl& url = request_.url;
        const bool secure = url.scheme() == "wss";
        if ((!secure && url.scheme() != "ws") || url.host().isEmpty() || !request_.headers.isSafeToSend()) {
            return end(NetError(Code::badRequest));
        }
        socket_ = std::make_unique<QSslSocket>();
        connect(socket_.get(), &QSslSocket::readyRead, this, &Connection::read);
        connect(socket_.get(), &QSslSocket::errorOccurred, this, &Connection::socketFailed);
        timeout_ = clock_.after(request_.timeoutSeconds, [this] { fail(NetError(Code::timedOut)); });
        if (secure) {
            connect(socket_.get(), &QSslSocket::encrypted, this, &Connection::askForUpgrade);
            socket_->setSslConfiguration(session.tlsConfiguration());
            socket_->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(kSecurePort)));
        } else {
            connect(socket_.get(), &QSslSocket::connected, this, &Connection::askForUpgrade);
            socket_->connectToHost(url.host(), static_cast<quint16>(url.port(kPlainPort)));
        }
    }

    void askForUpgrade() {
        wasConnected_ = true;
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->write(handshake_.opening(request_));
    }

    void read() {
        if (isOpen_) return readFrames(socket_->readAll());
        try {
            if (!handshake_.receive(socket_->readAll())) return;
        } catch (const NetError& error) {
            return end(error);
        }
        if (!handshake_.accepted()) return end(Refused(*response()));
        isOpen_ = true;
        timeout_.cancel();
        opened_.resolve();
        readFrames(handshake_.takeRest());
    }

    void readFrames(const QByteArray& bytes) {
        unread_ = byteSpan(bytes);
        const bool broken = wslay_event_recv(framer_.get()) != 0 || wslay_event_send(framer_.get()) != 0;
        unread_ = {};
        if (closeFrame_) return end(*closeFrame_);
        if (!broken && wslay_event_want_read(framer_.get())) return;
        const bool oversized = wslay_event_get_status_code_sent(framer_.get()) == WSLAY_CODE_MESSAGE_TOO_BIG;
        end(NetError(oversized ? Code::tooLarge : Code::badResponse));
    }

    ssize_t takeUnread(os::MutableByteView out) {
        if (unread_.empty()) {
            wslay_event_set_error(framer_.get(), WSLAY_ERR_WOULDBLOCK);
            return -1;
        }
        const std::size_t count = std::min(out.size(), unread_.size());
        std::ranges::copy(unread_.first(count), out.begin());
        unread_ = unread_.subspan(count);
        return static_cast<ssize_t>(count);
    }

    void deliver(const wslay_event_on_msg_recv_arg& message) {
        const QByteArray payload = toByteArray({message.msg, message.msg_length});
        if (message.opcode == WSLAY_TEXT_FRAME || message.opcode == WSLAY_BINARY_FRAME) {
            inbox_.push_back({payload, message.opcode == WSLAY_BINARY_FRAME});
            std::exchange(news_, {}).resolve();
        } else if (message.opcode == WSLAY_PONG) {
            // A peer may answer only the latest of several pings.
            answerPingsUpTo(payload.toULongLong(), true);
        } else if (message.opcode == WSLAY_CONNECTION_CLOSE) {
            const auto code = payload.isEmpty() ? std::nullopt : std::optional<int>(message.status_code);
            closeFrame_.emplace(code, QString::fromUtf8(payload.mid(sizeof message.status_code)));
        }
    }

    void answerPingsUpTo(std::uint64_t number, bool answer) {
        while (!pings_.empty() && pings_.begin()->first <= number)
            pings_.extract(pings_.begin()).mapped().resolve(answer);
    }

    void socketFailed() {
        const NetError error = errorOf(*socket_, wasConnected_);
        if (socket_->bytesAvailable() > 0) read();
        fail(error);
    }

    /// A refusal counts even when its body was cut short.
    void fail(const NetError& error) {
        if (response() && !handshake_.accepted()) end(Refused(*response()));
        end(error);
    }

    /// The first reason stands.
    void end(auto reason) {
        if (ending_) return;
        ending_ = std::make_exception_ptr(std::move(reason));
        timeout_.cancel();
        opened_.reject(ending_);
        news_.resolve();
        answerPingsUpTo(pingsSent_, false);
        releaseSocket(std::exchange(isOpen_, false));
    }

    /// The socket may be in the middle of a signal, so it deletes itself later.
    void releaseSocket(bool wasOpen) {
        if (!socket_) return gone_.resolve();
        socket_->disconnect(this);
        if (wasOpen && socket_->state() == QAbstractSocket::ConnectedState) {
            return lingerAndDelete(socket_.release(), gone_);
        }
        socket_.release()->deleteLater();
        gone_.resolve();
    }

    Clock& clock_;
    HttpRequest request_;
    WebSocketHandshake handshake_;
    std::unique_ptr<QSslSocket> socket_;
    std::unique_ptr<wslay_event_context, decltype(&wslay_event_context_free)> framer_{nullptr,
                                                                                      wslay_event_context_free};
    Timer timeout_;
    bool wasConnected_ = false;
    bool isOpen_ = false;

    os::ByteView unread_;
    std::deque<Message> inbox_;
    std::optional<Closed> closeFrame_;
    std::exception_ptr ending_;
    Promise<> opened_;
    Promise<> news_; ///< Settled by the next message, or by the end.
    Promise<> gone_; ///< Settled once the socket has been let go.

    std::uint64_t pingsSent_ = 0;
    std::map<std::uint64_t, Promise<bool>> pings_;
};

WebSocket::WebSocket(const HttpSession& session, HttpRequest request, std::uint64_t maxMessageBytes)
    : connection_(std::make_shared<Connection>(session, std::move(request), maxMessageBytes)) {}

WebSocket::~WebSocket() {
    close(kGoingAway);
}

Task<> WebSocket::opened() {
    return Connection::opened(connection_);
}

Task<WebSocket::Message> WebSocket::receive() {
    return Connection::receive(connection_);
}

bool WebSocket::send(const QString& text) {
    return connection_->send(WSLAY_TEXT_FRAME, text.toUtf8());
}

bool WebSocket::sendBinary(const QByteArray& bytes) {
    return connection_->send(WSLAY_BINARY_FRAME, bytes);
}

Task<bool> WebSocket::ping(double timeoutSeconds) {
    return Connection::ping(connection_, timeoutSeconds);
}

void WebSocket::close(int code) {
    connection_->close(code);
}

Task<> WebSocket::gone() {
    return Connection::gone(connection_);
}

int WebSocket::lingerWithoutTheLoop(double seconds) {
    QObject* const application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread()) return 0;
    QElapsedTimer passed;
    passed.start();
    const auto millisecondsLeft = [&] {
        return std::max<qint64>(0, static_cast<qint64>(seconds * 1000) - passed.elapsed());
    };
    // The lingering sockets are the application's children; their reads and hang-ups are handled as they come,
    // without the event loop, by the socket's own waiting.
    for (QSslSocket* socket : application->findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly)) {
        if (socket->property(kLingering).toBool()) socket->flush();
    }
    // A server may end the TLS session and wait for ours to end before it closes the connection, which only the
    // socket's end would do: it has hung up all the same. The waits are short, so that they see it soon.
    constexpr qint64 kLookMs = 20;
    int unanswered = 0;
    for (QSslSocket* socket : application->findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly)) {
        if (!socket->property(kLingering).toBool()) continue;
        bool hungUp = false;
        const QMetaObject::Connection hangUp =
            QObject::connect(socket, &QAbstractSocket::errorOccurred, [&hungUp](QAbstractSocket::SocketError error) {
                hungUp = hungUp || error == QAbstractSocket::RemoteHostClosedError;
            });
        const auto lingers = [&] { return !hungUp && socket->state() == QAbstractSocket::ConnectedState; };
        while (lingers() && millisecondsLeft() > 0) {
            const int wait = static_cast<int>(std::min(millisecondsLeft(), kLookMs));
            if (socket->bytesToWrite() > 0)
                static_cast<void>(socket->waitForBytesWritten(wait));
            else
                static_cast<void>(socket->waitForDisconnected(wait));
        }
        QObject::disconnect(hangUp);
        if (lingers()) ++unanswered;
    }
    return unanswered;
}

const std::optional<HttpResponse>& WebSocket::response() const {
    return connection_->response();
}

} // namespace zv
