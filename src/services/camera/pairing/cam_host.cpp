#include "services/camera/pairing/cam_host.h"

#include <QNetworkProxy>
#include <sys/socket.h>
#include <unistd.h>

namespace zv {
namespace {

constexpr double kHandshakeSeconds = 10;

/// As `FrameConn::remoteHost` gives it; empty when the connection has already gone, which all such share.
QString peerAddressOf(qintptr descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    return plainAddress(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
}

} // namespace

CamHost::CamHost(CamPairBook book, Config config, Clock& clock, LogLine log)
    : book_(std::move(book)),
      config_(std::move(config)),
      clock_(clock),
      log_(log ? std::move(log) : [](const QString&) {}) {}

Task<QString> CamHost::serviceName() const {
    co_return CamNet::serviceName((co_await book_.identity()).fingerprint());
}

Task<std::uint16_t> CamHost::start() {
    const Lifetime::Token current = sinceStop_.token();
    const CamIdentity identity = co_await book_.identity();
    if (current.expired()) throw Cancelled();
    if (listener_) co_return port_;
    identity_ = identity;
    try {
        listen(config_.port);
    } catch (const CamError& error) {
        if (config_.port == 0) throw;
        log_("port " + QString::number(config_.port) + " busy (" + error.description() + ") — any free port");
        listen(0);
    }
    co_return port_;
}

void CamHost::listen(std::uint16_t port) {
    auto listener = std::make_unique<Listener>();
    listener->onConnection = [this](qintptr descriptor) { takeConnection(descriptor); };
    listener->setProxy(QNetworkProxy::NoProxy);
    if (!listener->listen(QHostAddress::Any, port)) throw CamError::network("listen: " + listener->errorString());
    listener_ = std::move(listener);
    port_ = listener_->serverPort();

    QObject::connect(listener_.get(), &QTcpServer::acceptError, listener_.get(), [this] {
        log_("listener waiting: " + listener_->errorString());
        connections_.start([this]() -> Task<> {
            co_await clock_.sleep(1);
            listener_->resumeAccepting();
        });
    });
    if (config_.advertise) {
        const QString name = CamNet::serviceName(identity_->fingerprint());
        advertisement_.emplace(name, port_, clock_, [this, name](bool advertised) {
            log_((advertised ? "bonjour: advertised " : "bonjour: removed ") + bonjourEndpoint(name));
        });
    }
    log_("listening on " + QString::number(port_));
}

void CamHost::stop() {
    sinceStop_.renew();
    advertisement_.reset();
    listener_.reset();
    for (const auto& [id, session] : std::exchange(sessions_, {})) session->close();
    connections_.dropAll();
}

/// A connection beyond the handshakes' slots is cut here, before it costs a socket, a task, a log line or anything
/// else that a flood of them would multiply.
void CamHost::takeConnection(qintptr descriptor) {
    const QString address = peerAddressOf(descriptor);
    std::optional<HandshakeSlots::Slot> slot = handshakeSlots_.take(address);
    if (!slot) return cutUnheard(descriptor, address);
    if (cutInARow_ > 1) log_("conn: " + QString::number(cutInARow_ - 1) + " more cut unheard");
    cutInARow_ = 0;

    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    connections_.start(accept(std::make_shared<FrameConn>(std::move(socket)), std::move(*slot)));
}

/// Tells only the first of a row, which is all that a person reading the log needs.
void CamHost::cutUnheard(qintptr descriptor, const QString& address) {
    if (cutInARow_++ == 0) log_("conn " + address + ": too many handshakes at once");
    ::close(static_cast<int>(descriptor));
}

Task<> CamHost::accept(std::shared_ptr<FrameConn> connection, HandshakeSlots::Slot slot) {
    const QString who = connection->remoteEndpoint();
    log_("conn from " + who);
    std::shared_ptr<CamSession> session;
    try {
        const Timer deadline = clock_.after(kHandshakeSeconds, [&connection] { connection->cancel(); });
        session = co_await handshake(connection, who);
    } catch (const std::runtime_error& error) {
        log_("conn " + who + ": " + error.what());
        co_return;
    }
    slot.letGo();
    co_await run(session);
}

std::optional<CamHost::HandshakeSlots::Slot> CamHost::HandshakeSlots::take(const QString& address) {
    const auto found = fromAddress_.find(address);
    if (inAll_ >= kInAll || (found != fromAddress_.end() && found->second >= kFromOneAddress)) return std::nullopt;
    ++fromAddress_[address];
    ++inAll_;
    return std::optional<Slot>(std::in_place, *this, address);
}

void CamHost::HandshakeSlots::giveBack(const QString& address) {
    --inAll_;
    if (const auto found = fromAddress_.find(address); --found->second == 0) fromAddress_.erase(found);
}

Task<> CamHost::run(std::shared_ptr<CamSession> session) {
    const QString id = session->peer().id();
    if (const auto replaced = std::exchange(sessions_[id], session)) replaced->close();
    fire(CamHostEvents::Connected{session});
    if (this->session(id) != session) co_return;

    const CamRoster::Events events = roster_.connect(id, config_.person);
    events.empty() ? tellRole(id, role(id).value_or(CamRole::standby)) : apply(events);

    co_await receiveUntilClosed(*session);
    session->close();
    if (this->session(id) != session) co_return;
    sessions_.erase(id);
    fire(CamHostEvents::Disconnected{id});
    apply(roster_.disconnect(id, config_.person));
}

Task<> CamHost::receiveUntilClosed(CamSession& session) {
    using enum CamMessage::Kind;
    const QString id = session.peer().id();
    try {
        while (!session.isClosed()) {
            const CamMessage message = co_await session.receive();
            if (message.kind == app) fire(CamHostEvents::Message{id, message.payload});
            if (message.kind == requestActive) activate(id);
            if (message.kind == forgotten) fire(CamHostEvents::ForgottenByPeer{id});
            if (message.kind == bye) session.close();
        }
    } catch (const CamError&) {
        // However a session ends, the events that follow are the same.
    }
}

void CamHost::apply(const CamRoster::Events& events) {
    for (const CamRosterEvent& event : events) {
        fire(event);
        if (event.kind == CamRosterEvent::Kind::active) tellRole(event.camera, CamRole::active);
        if (event.kind == CamRosterEvent::Kind::standby) tellRole(event.camera, CamRole::standby);
    }
}

void CamHost::tellRole(const QString& id, CamRole role) const {
    if (const auto current = session(id)) current->post(CamMessage::withRole(role));
}

void CamHost::fire(const CamHostEvent& event) const {
    if (const auto callback = onEvent) callback(event);
}

std::shared_ptr<CamSession> CamHost::session(const QString& id) const {
    const auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second;
}

Task<CamCode> CamHost::makeOffer(QStringList hosts) {
    const CamIdentity identity = co_await book_.identity();
    if (port_ == 0) throw CamError::network("host not started");
    CamCode code{randomBytes(CamCode::kPairIdBytes), randomBytes(CamCode::kSecretBytes), identity.fingerprint(), port_,
                 std::move(hosts)};
    const double now = clock_.now();
    std::erase_if(offers_, [now](const auto& entry) { return entry.second.expires <= now; });
    offers_[code.pairID] = {code.secret, now + config_.offerLifetime};
    co_return code;
}

Task<> CamHost::forget(QString id) {
    if (!isOnline(id)) co_await book_.forget(id);
    // Also the session of a handshake that ended while the book was at work.
    if (const auto current = session(id)) co_await current->forgetPeer();
}

} // namespace zv
