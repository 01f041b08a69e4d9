#pragma once

#include "runtime/clock.h"
#include "runtime/net/http_session.h"
#include "runtime/task.h"
#include "runtime/text.h"
#include "services/account/network_path.h"
#include "services/account/route_memory.h"
#include "services/account/watched_fetch.h"

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// One of the equivalent addresses of the service's API.
struct ZVApiEndpoint {
    QString id;   ///< Unique within a route; verdicts and log lines name it.
    QUrl baseURL; ///< With the API's version path.
    bool forRU = false;

    bool operator==(const ZVApiEndpoint&) const = default;
};

/// Sends API requests to the endpoint that is best on the current network, fails over to the others,
/// and remembers per network which ones failed. Main thread only.
class ZVApiRoute {
public:
    struct Options {
        std::vector<ZVApiEndpoint> endpoints; ///< Never empty; the primary one first.
        std::vector<QUrl> regionURLs;
        std::optional<HttpSession> urlSession; ///< Without one, each host gets the one that `ZVNet` gives it.
        std::function<QString()> network = ZVNetworkPath::fingerprint;
        Clock* clock = &systemClock();
        std::optional<std::filesystem::path> storeURL;
        StallLimits limits;
    };

    struct SocketAddress {
        ZVApiEndpoint endpoint;
        QUrl url;
    };

    explicit ZVApiRoute(Options options);

    /// A route of one endpoint, which never probes, marks or writes a file.
    [[nodiscard]] static std::shared_ptr<ZVApiRoute> fixed(const QUrl& url, std::optional<HttpSession> urlSession = {});
    [[nodiscard]] static std::filesystem::path defaultStoreURL();
    /// What the state file calls the network with this fingerprint.
    [[nodiscard]] static QString netKey(const QString& fingerprint);
    /// A 502 to 504 that comes from the gateway in front of the service, and not from the service.
    [[nodiscard]] static bool isGatewayFailure(int status, const QByteArray& body);

    [[nodiscard]] const std::vector<ZVApiEndpoint>& endpoints() const { return options_.endpoints; }
    /// Every request is built on this base, whichever endpoint ends up serving it.
    [[nodiscard]] const QUrl& primary() const { return endpoints().front().baseURL; }

    /// Tries each endpoint at most once. Throws `ZVAccountError`: `offline` when this computer has no network
    /// (or a lone endpoint failed), `unreachable` when all failed. `tag` heads every line given to `log`. `limits`,
    /// when given, take the place of the route's own for each attempt of this request.
    Task<HttpResponse> data(HttpRequest request, QString tag, LogLine log,
                            std::optional<StallLimits> limits = std::nullopt);

    /// There is no failover here: the caller tells of a bad endpoint by `reportDown` or `reportCut`.
    Task<SocketAddress> webSocketURL(QString path);
    /// The endpoint could not be reached. Ignored when `code` says that there is no network.
    void reportDown(const QString& ep, std::optional<NetError::Code> code, const QString& why);
    /// A connection to the endpoint opened and then fell silent.
    void reportCut(const QString& ep, const QString& why);

    /// Probes the network's region first when that is due.
    Task<std::vector<ZVApiEndpoint>> order();
    /// These three tell only what is already known.
    [[nodiscard]] std::vector<ZVApiEndpoint> currentOrder() const;
    [[nodiscard]] std::optional<int> knownRegion() const;
    [[nodiscard]] QString routeNote() const;

    [[nodiscard]] HttpRequest rebase(HttpRequest request, const ZVApiEndpoint& endpoint) const;

private:
    [[nodiscard]] QString currentNet() const { return netKey(options_.network()); }
    [[nodiscard]] bool canFailOver() const { return endpoints().size() > 1; }
    [[nodiscard]] HttpSession sessionFor(const QUrl& url) const;
    [[nodiscard]] std::vector<ZVApiEndpoint> arrange(const QString& net) const;
    void mark(const QString& ep, double holdSeconds, const QString& why);

    Task<> learnRegion(QString net);
    Task<> probeRegion(QString net);
    Task<std::optional<int>> fetchRegion();

    Task<std::optional<HttpResponse>> attempt(HttpRequest request, ZVApiEndpoint endpoint, StallLimits limits,
                                              LogLine log);
    void blame(const QString& ep, const ResponseStalled& failure, const LogLine& log);
    void blame(const QString& ep, const SendStalled& failure, const LogLine& log);
    void blame(const QString& ep, const NetError& failure, const LogLine& log);

    /// How long an endpoint stays down when it does not answer, and when the network cuts its traffic.
    static constexpr double kDownHoldSeconds = 600;
    static constexpr double kCutHoldSeconds = 86400;

    Options options_;
    RouteMemory memory_;
    std::map<QString, double> regionTried_;     ///< By network: when a probe began that has given no answer.
    std::map<QString, Promise<>> regionFlight_; ///< By network: the probe under way.
    TaskScope probes_;
};

} // namespace zv
