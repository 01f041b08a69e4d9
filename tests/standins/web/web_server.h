#pragma once

#include "standins/web/message.h"
#include "support/tls/test_ca.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSslServer;
class QSslSocket;
class QWebSocket;

namespace zv::standin {

/// What goes wrong with the requests that match.
struct Fault {
    enum class Kind {
        answer,      ///< `response` goes out in place of the route's.
        silence,     ///< The request is read and never answered.
        stallBody,   ///< The answer stops before its last byte.
        stallUpload, ///< The request's body is never read.
        hold,        ///< The route runs, and its answer waits for `releaseHeldAnswers`.
        raw,         ///< `response.body` goes out as it stands, head and all, then `flood` over and over.
    };

    QString host; ///< Empty for every host.
    QString path; ///< A prefix; empty for every path.
    Kind kind = Kind::answer;
    Response response;
    int times = -1; ///< Negative for every time.
    /// For `raw`: sent again each time the last has gone, for as long as the client reads (up to 256 MiB), to
    /// stand for a server whose answer never ends.
    QByteArray flood;
};

/// A WebSocket upgrade on offer to a route. One that the route neither refuses nor accepts goes to the next.
struct Upgrade {
    const Request& request;
    std::optional<Response> refusal;
    /// Set to accept. The server owns the socket, and deletes it once it has disconnected.
    std::function<void(QWebSocket&)> onOpen;
};

/// HTTPS and WSS on any number of addresses, for the sets of routes that stand in for the service.
///
/// It serves on a thread of its own, so a test may block. Handlers run there; a route set reaches its
/// state from the test's thread through `run`. The server stops before its route sets go: see `stop`.
class WebServer {
public:
    using Handler = std::function<Response(const Request&)>;
    using UpgradeHandler = std::function<void(Upgrade&)>;

    explicit WebServer(const test::TestCertificate& certificate);
    ~WebServer();

    /// Returns the port, which the system picks when given 0.
    quint16 listen(const QString& address, quint16 port = 0);
    /// Cuts the address's connections, and refuses new ones.
    void stopListening(const QString& address);
    /// Cuts everything and ends the thread, after which no handler runs.
    void stop();

    /// In `path`, "*" stands for one segment. A later route wins over an earlier one.
    void route(const QByteArray& method, const QString& path, Handler handler);
    void routeUpgrade(const QString& path, UpgradeHandler handler);

    void addFault(Fault fault);
    void clearFaults();
    void releaseHeldAnswers();

    /// The requests so far whose path begins with `prefix`, oldest first.
    [[nodiscard]] std::vector<Request> requests(const QString& prefix = {});

    /// Runs `work` on the server's thread, or here once that has stopped, and returns its result.
    template <typename Work>
    auto run(Work work) {
        if (QThread::currentThread() == &thread_ || !thread_.isRunning()) return work();
        std::packaged_task<decltype(work())()> task(std::move(work));
        QMetaObject::invokeMethod(&context_, [&task] { task(); }, Qt::BlockingQueuedConnection);
        return task.get_future().get();
    }

    /// Lives on the server's thread: the context for a route set's timers and connections.
    [[nodiscard]] QObject* context() { return &context_; }

private:
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
        UpgradeHandler upgradeHandler;
    };
    /// The request that a connection is in the middle of.
    struct Incoming {
        std::optional<Request> request;
        std::optional<Fault> fault;
    };

    void serve(QSslSocket& socket);
    bool readRequest(QSslSocket& socket, Incoming& incoming);
    bool readHead(QSslSocket& socket, Incoming& incoming);
    std::optional<Fault> takeFault(const Request& request);
    [[nodiscard]] Response responseTo(const Request& request) const;
    std::optional<Response> offerUpgrade(QSslSocket& socket, const Request& request);
    void answer(QSslSocket& socket, const Response& response, const std::optional<Fault>& fault);
    static void flood(QSslSocket& socket, const QByteArray& bytes);

    QThread thread_;
    QObject context_;
    QSslConfiguration tls_;
    std::map<QString, std::unique_ptr<QSslServer>> listeners_;
    std::vector<Route> routes_; ///< Newest first.
    std::vector<Fault> faults_;
    std::vector<Request> requests_;
    std::vector<std::pair<QPointer<QSslSocket>, Response>> held_;
};

} // namespace zv::standin
