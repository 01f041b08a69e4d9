#pragma once

/// The only code of the contacts service that talks to the network: six REST calls of the contacts API
/// and the presence WebSocket. It keeps no state between calls; each takes the access token.
/// Called from the service's tasks on the main thread.

#include "runtime/net/http_session.h"
#include "runtime/net/web_socket.h"
#include "runtime/task.h"
#include "runtime/text.h"
#include "services/account/api_route.h"
#include "services/contacts/contacts_types.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// An open presence socket. One reader at a time; sends may come meanwhile.
class ZVPresenceSocket {
public:
    virtual ~ZVPresenceSocket() = default;

    /// Throws `ZVContactsError::offline`.
    virtual Task<> send(QString text) = 0;
    /// The next message. Throws `offline` when the socket ends, `protocolError` for a message of no known kind.
    virtual Task<QString> receive() = 0;
    /// Returns at once; a receive that waits then fails.
    virtual void close() = 0;
    /// Nothing came in for too long: the endpoint is to be tried last for a while. The socket stays open.
    virtual void reportSilent() {}
    /// Whether the other end answered within the time: what was sent before has reached it then.
    virtual Task<bool> confirm(double timeoutSeconds) {
        (void)timeoutSeconds;
        co_return true;
    }
};

class ZVContactsTransport {
public:
    virtual ~ZVContactsTransport() = default;

    virtual Task<std::vector<ZVContact>> list(QString access) = 0;
    virtual Task<> remove(QString id, QString access) = 0;
    virtual Task<> block(QString id, QString access) = 0;
    virtual Task<> unblock(QString id, QString access) = 0;
    virtual Task<> fromRoom(QString room, QString access) = 0;
    virtual Task<> telemetry(ZVSessionSummary summary, QString access) = 0;
    /// Returns once the service has sent its first message, which the first `receive` gives.
    virtual Task<std::shared_ptr<ZVPresenceSocket>> connect(QString access) = 0;
};

/// The contacts API through the account service's endpoint route. REST failures are `ZVAccountError`s;
/// an unreadable reply is `ZVContactsError::protocolError`.
class ZVContactsURLTransport : public ZVContactsTransport {
public:
    static constexpr double kRequestTimeoutSeconds = 30;
    static constexpr double kSocketTimeoutSeconds = 20;
    static constexpr std::uint64_t kMaxMessageBytes = 65536;

    /// Without a session, each presence host gets the one that `ZVNet` gives it.
    ZVContactsURLTransport(std::shared_ptr<ZVApiRoute> route, std::optional<HttpSession> urlSession, LogLine log);
    /// Over a route of this one endpoint, whose requests go through `urlSession` too.
    ZVContactsURLTransport(const QUrl& baseURL, std::optional<HttpSession> urlSession, LogLine log);

    [[nodiscard]] const std::shared_ptr<ZVApiRoute>& route() const { return route_; }

    Task<std::vector<ZVContact>> list(QString access) override;
    Task<> remove(QString id, QString access) override;
    Task<> block(QString id, QString access) override;
    Task<> unblock(QString id, QString access) override;
    Task<> fromRoom(QString room, QString access) override;
    Task<> telemetry(ZVSessionSummary summary, QString access) override;
    Task<std::shared_ptr<ZVPresenceSocket>> connect(QString access) override;

    /// The text as one path segment: "/" is escaped too.
    [[nodiscard]] static QString seg(const QString& text);

private:
    Task<HttpResponse> perform(QByteArray method, QString path, std::optional<Json> body, QString access);
    void log(const QString& line) const;

    std::shared_ptr<ZVApiRoute> route_;
    std::optional<HttpSession> urlSession_;
    LogLine log_;
};

} // namespace zv
