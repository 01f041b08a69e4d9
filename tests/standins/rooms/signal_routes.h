#pragma once

#include "runtime/json.h"
#include "standins/web/web_server.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace zv::standin {

/// A TURN server that shares a secret with the service, as coturn does with `--use-auth-secret`.
struct TurnServer {
    QStringList urls;
    QByteArray staticAuthSecret;
    int lifeSeconds = 3600;
};

/// What the hub and the room service have in common. Public functions may be called from any thread.
///
/// A room lives on the node where it was made, and is reached through that node's host or its pipe.
class SignalRoutes {
public:
    /// Until one is set, the lists of ICE servers are empty.
    void setTurnServer(TurnServer turn);
    /// The region flag of those who connect from now on.
    void setClientsInRussia(std::optional<bool> inRussia);

    /// Every message that a client has sent, oldest first.
    [[nodiscard]] std::vector<Json> received();

protected:
    /// The open socket of one participant, if it has one.
    class Line {
    public:
        [[nodiscard]] bool isOpen() const { return !socket_.isNull(); }
        void send(const Json& message) const;
        /// Both end it without a call of `onGone`: with a close frame, or as a broken network would.
        void close(int code, const QString& reason = {});
        void cut();

    private:
        friend class SignalRoutes;
        QWebSocket* release();

        QPointer<QWebSocket> socket_;
        std::vector<QMetaObject::Connection> connections_;
    };

    explicit SignalRoutes(WebServer& server) : server_(server) {}
    ~SignalRoutes() = default;

    /// Gives `socket` to `line`, which must stay where it is until it is closed or gone.
    void open(Line& line, QWebSocket& socket, std::function<void(const Json&)> onMessage, std::function<void()> onGone);

    /// With fresh credentials each time.
    [[nodiscard]] Json iceServers();
    /// 1, 0 or null.
    [[nodiscard]] Json regionFlag() const;

    [[nodiscard]] static QString nodeOf(const QString& host);
    [[nodiscard]] static QString randomToken();
    /// For a room made now.
    [[nodiscard]] static qint64 expiry();
    [[nodiscard]] static Response refusal(int status, const char* word);

    WebServer& server_;

private:
    std::optional<TurnServer> turn_;
    int credentialsIssued_ = 0;
    std::optional<bool> clientsInRussia_;
    std::vector<Json> received_;
};

} // namespace zv::standin
