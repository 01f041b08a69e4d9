#include "services/contacts/contacts_transport.h"

#include "runtime/clock.h"
#include "runtime/json.h"
#include "runtime/net/url_parts.h"
#include "services/placement/net_hosts.h"

#include <mutex>

namespace zv {

namespace {

using CKind = ZVContactsError::Kind;
using AKind = ZVAccountError::Kind;

/// The presence socket over a WebSocket. The service's first message waits in `first_` for the first receive.
class PresenceSocket : public ZVPresenceSocket {
public:
    PresenceSocket(const HttpSession& session, HttpRequest request, std::function<void()> silent)
        : socket_(session, std::move(request), ZVContactsURLTransport::kMaxMessageBytes), silent_(std::move(silent)) {}

    Task<> send(QString text) override {
        if (!socket_.send(text)) throw ZVContactsError(CKind::offline);
        co_return;
    }

    Task<QString> receive() override {
        {
            const std::lock_guard guard(lock_);
            if (first_) co_return *std::exchange(first_, std::nullopt);
        }
        co_return co_await next();
    }

    void close() override { socket_.close(WebSocket::kNormalClosure); }
    void reportSilent() override { silent_(); }
    Task<bool> confirm(double timeoutSeconds) override { return socket_.ping(timeoutSeconds); }

    /// Waits for the first message, which stays for the first receive. A failure keeps its kind, since the route
    /// is told the network's code.
    Task<> awaitFirst(Clock& clock, double timeoutSeconds) {
        QString first = co_await withTimeout(clock, timeoutSeconds, message());
        const std::lock_guard guard(lock_);
        first_ = std::move(first);
    }

    [[nodiscard]] std::optional<int> upgradeStatus() const {
        return socket_.response() ? std::optional(socket_.response()->status) : std::nullopt;
    }
    [[nodiscard]] std::optional<double> retryAfter() const {
        return socket_.response() ? socket_.response()->retryAfter() : std::nullopt;
    }
    void abandon() { socket_.close(WebSocket::kGoingAway); }

private:
    Task<QString> message() {
        const WebSocket::Message message = co_await socket_.receive();
        co_return message.text();
    }

    Task<QString> next() {
        try {
            co_return co_await message();
        } catch (const ZVContactsError&) {
            throw;
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            throw ZVContactsError(CKind::offline);
        }
    }

    WebSocket socket_;
    std::function<void()> silent_;
    std::mutex lock_;
    std::optional<QString> first_;
};

ZVAccountError refusalOf(std::optional<int> status, std::optional<double> retryAfter) {
    if (!status || *status == 101) return AKind::offline;
    if (*status == 429) {
        ZVAccountError error(AKind::rateLimited);
        error.retryAfter = retryAfter;
        return error;
    }
    if (*status == 401) return AKind::tokenExpired;
    ZVAccountError error(*status >= 500 ? AKind::serverUnavailable : AKind::unknown);
    error.status = *status;
    return error;
}

std::optional<NetError::Code> netCodeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetError& error) {
        return error.code;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

ZVContactsURLTransport::ZVContactsURLTransport(std::shared_ptr<ZVApiRoute> route, std::optional<HttpSession> urlSession,
                                               LogLine log)
    : route_(std::move(route)), urlSession_(urlSession), log_(std::move(log)) {}

ZVContactsURLTransport::ZVContactsURLTransport(const QUrl& baseURL, std::optional<HttpSession> urlSession, LogLine log)
    : ZVContactsURLTransport(ZVApiRoute::fixed(baseURL, urlSession), urlSession, std::move(log)) {}

QString ZVContactsURLTransport::seg(const QString& text) {
    return escapedPathSegment(text);
}

Task<HttpResponse> ZVContactsURLTransport::perform(QByteArray method, QString path, std::optional<Json> body,
                                                   QString access) {
    const QString base = withoutTrailingSlashes(route_->primary().toString(QUrl::FullyEncoded));
    HttpRequest request{.url = QUrl(base + path, QUrl::StrictMode),
                        .method = method,
                        .headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + access.toUtf8()}},
                        .timeoutSeconds = kRequestTimeoutSeconds};
    if (!request.url.isValid()) throw ZVAccountError(AKind::invalidRequest);
    if (body) {
        request.body = dumpJson(*body);
        request.headers.set("Content-Type", "application/json");
    }
    const QString tag = QString::fromLatin1(method) + ' ' + request.url.path(QUrl::FullyEncoded);
    HttpResponse response = co_await route_->data(std::move(request), tag, log_);
    log(tag + " -> " + QString::number(response.status));
    if (!response.isSuccess()) throw ZVAccountError::from(response);
    co_return response;
}

Task<std::vector<ZVContact>> ZVContactsURLTransport::list(QString access) {
    const HttpResponse response = co_await perform("GET", "/contacts", std::nullopt, access);
    const auto reply = parseJsonObject(response.body);
    const Json* entries = reply ? jsonArray(*reply, "contacts") : nullptr;
    if (!entries || !std::ranges::all_of(*entries, [](const Json& entry) { return entry.is_object(); }))
        throw ZVContactsError(CKind::protocolError);
    co_return ZVContact::listFromJson(*entries);
}

Task<> ZVContactsURLTransport::remove(QString id, QString access) {
    co_await perform("DELETE", "/contacts/" + seg(id), std::nullopt, access);
}

Task<> ZVContactsURLTransport::block(QString id, QString access) {
    co_await perform("POST", "/contacts/" + seg(id) + "/block", std::nullopt, access);
}

Task<> ZVContactsURLTransport::unblock(QString id, QString access) {
    co_await perform("POST", "/contacts/" + seg(id) + "/unblock", std::nullopt, access);
}

Task<> ZVContactsURLTransport::fromRoom(QString room, QString access) {
    Json body = Json::object();
    body["room"] = room;
    co_await perform("POST", "/contacts/from-room", body, access);
}

Task<> ZVContactsURLTransport::telemetry(ZVSessionSummary summary, QString access) {
    co_await perform("POST", "/telemetry/session", summary.json(), access);
}

Task<std::shared_ptr<ZVPresenceSocket>> ZVContactsURLTransport::connect(QString access) {
    const ZVApiRoute::SocketAddress address = co_await route_->webSocketURL("/presence/ws");
    throwIfCancelled();
    const QString endpoint = address.endpoint.id;
    HttpRequest request{.url = address.url, .timeoutSeconds = kSocketTimeoutSeconds};
    request.headers.set("Authorization", "Bearer " + access.toUtf8());
    log("ws /presence: соединяюсь через " + endpoint + " (" + route_->routeNote() + ")");

    const HttpSession session = urlSession_ ? *urlSession_ : ZVNet::session(address.url);
    const std::weak_ptr<ZVApiRoute> weakRoute = route_;
    const LogLine logLine = log_;
    auto socket = std::make_shared<PresenceSocket>(session, std::move(request), [weakRoute, logLine, endpoint] {
        if (logLine) logLine("ws /presence: молчит без пульса — " + endpoint + " вниз (режется)");
        if (const auto route = weakRoute.lock()) route->reportCut(endpoint, "статусы замолчали без пульса");
    });

    std::exception_ptr failure;
    try {
        co_await socket->awaitFirst(*session.clock, kSocketTimeoutSeconds);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        log("ws /presence -> 101 (" + endpoint + ")");
        co_return socket;
    }

    const auto status = socket->upgradeStatus();
    socket->abandon();
    log("ws /presence -> " + QString::number(status.value_or(0)) + " (" + endpoint + ")");
    const bool cancelled = taskIsCancelled();
    if (!cancelled) {
        if (status && *status >= 502 && *status <= 504) {
            route_->reportDown(endpoint, std::nullopt, "presence " + QString::number(*status));
        } else if (!status || *status == 101) {
            const auto code = netCodeOf(failure);
            route_->reportDown(endpoint, code,
                               "presence: нет ответа " + QString::number(code ? static_cast<int>(*code) : 0));
        }
    }
    throw refusalOf(status, socket->retryAfter());
}

void ZVContactsURLTransport::log(const QString& line) const {
    if (log_) log_(line);
}

} // namespace zv
