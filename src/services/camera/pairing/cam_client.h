#pragma once

#include "services/camera/pairing/bonjour.h"
#include "services/camera/pairing/cam_code.h"
#include "services/camera/pairing/cam_session.h"

namespace zv {

/// How far a camera has come in reaching its host.
struct CamLinkState {
    enum class Kind { searching, connected, refused, failed, localNetworkDenied, notFound, wrongMac };

    Kind kind = Kind::searching;
    QString peerID; ///< connected
    QString via;    ///< connected
    std::optional<CamRefusal> refusal;
    QString text; ///< failed

    [[nodiscard]] static CamLinkState from(const std::exception& error);

    bool operator==(const CamLinkState&) const = default;
};

/// A phone's side of camera pairing. It looks for the host by service discovery and at every address that it
/// knows, all at once, and keeps the first session that results. Main thread only; it must outlive its calls.
class CamClient {
public:
    /// `timeoutSeconds` is the budget of one whole call.
    CamClient(CamPairBook book, QString name, double timeoutSeconds, Clock& clock, LogLine log);

    /// For each call `searching`, and then one outcome.
    std::function<void(const CamLinkState&)> onState;

    [[nodiscard]] const CamPairBook& book() const { return book_; }

    Task<std::shared_ptr<CamSession>> pair(CamCode code);
    /// To one of `hosts`, or without a list to any host in the book.
    Task<std::shared_ptr<CamSession>> reconnect(std::optional<std::vector<CamPeer>> hosts = {});
    Task<> forget(QString id) const { return book_.forget(std::move(id)); }

private:
    class Handshake;
    using Target = std::variant<CamCode, CamPeer>;

    /// What the routes of one call share.
    struct Call {
        double startedAt = 0;
        /// Pending while a route has sent its proof. The host keeps the later of two sessions and the race the
        /// earlier, so if two routes got that far, both sessions would be closed.
        std::optional<Promise<>> proving;
    };

    struct Route {
        QString host;
        std::uint16_t port = 0;
        QString via;
        Target target;

        [[nodiscard]] bool isDirect() const { return via.startsWith("direct"); }
    };

    Task<std::shared_ptr<CamSession>> finish(std::vector<Target> targets);
    Task<std::shared_ptr<CamSession>> connectByDiscovery(std::vector<Target> targets, Call& call);
    Task<BonjourService> browse(QStringList names, Call& call);
    Task<std::shared_ptr<CamSession>> connect(Route route, Call& call);
    Task<std::shared_ptr<CamSession>> connectAndShakeHands(const Route& route, Call& call);
    Task<std::shared_ptr<CamSession>> handshake(std::shared_ptr<FrameConn> connection, const Route& route, Call& call);
    Task<> dropForgetfulHost(CamPeer host, QString via);

    [[nodiscard]] double secondsLeft(const Call& call) const {
        return timeoutSeconds_ - (clock_.uptime() - call.startedAt);
    }
    [[nodiscard]] QString elapsed(const Call& call) const;
    void report(const CamLinkState& state) const;

    CamPairBook book_;
    QString name_;
    double timeoutSeconds_;
    Clock& clock_;
    LogLine log_;
};

} // namespace zv
