#include "services/contacts/contacts.h"

#include "services/contacts/link_cards.h"

namespace zv {

namespace {

using CKind = ZVContactsError::Kind;
using AKind = ZVAccountError::Kind;

QString textOf(const ZVPresenceConnection& state) {
    switch (state.kind) {
    case ZVPresenceConnection::Kind::stopped: return QStringLiteral("stopped");
    case ZVPresenceConnection::Kind::connecting: return QStringLiteral("connecting");
    case ZVPresenceConnection::Kind::online: return QStringLiteral("online");
    case ZVPresenceConnection::Kind::reconnecting:
        return QStringLiteral("reconnecting(attempt: %1)").arg(state.attempt);
    }
    return {};
}

bool stopsPresence(AKind kind) {
    return kind == AKind::tokenInvalid || kind == AKind::sessionRevoked || kind == AKind::accountBlocked ||
           kind == AKind::notSignedIn;
}

void sendQuietly(TaskScope& tasks, std::shared_ptr<ZVPresenceSocket> socket, QString text) {
    tasks.start([socket = std::move(socket), text = std::move(text)]() -> Task<> {
        try {
            co_await socket->send(text);
        } catch (const ZVContactsError&) {
            // The connection's end is noticed by its reader.
        }
    });
}

} // namespace

ZVContacts::ZVContacts(ZVAccountSession& session, std::shared_ptr<ZVContactsTransport> transport,
                       std::shared_ptr<ZVSecureStore> store, std::shared_ptr<ZVCallInviteSealing> sealer, Clock& clock,
                       LogLine log)
    : session_(session),
      transport_(std::move(transport)),
      store_(std::move(store)),
      sealer_(std::move(sealer)),
      cardKeys_(dynamic_cast<ZVContactCardKeys*>(sealer_.get())),
      clock_(clock),
      log_(std::move(log)),
      connection_(ZVPresenceConnection::stopped()),
      selfInSession_(false),
      hostsCalls_(false) {}

ZVContacts::~ZVContacts() = default;

void ZVContacts::log(const QString& line) const {
    if (log_) log_(line);
}

bool ZVContacts::isSignedIn() const {
    return std::holds_alternative<ZVAccountSession::SignedIn>(session_.state());
}

std::optional<QString> ZVContacts::signedInUserID() const {
    if (const auto* signedIn = std::get_if<ZVAccountSession::SignedIn>(&session_.state())) return signedIn->user.id;
    return std::nullopt;
}

ZVContactsError ZVContacts::contactsErrorOf(const ZVAccountError& error) {
    switch (error.kind) {
    case AKind::rateLimited: return CKind::rateLimited;
    case AKind::offline:
    case AKind::unreachable: return CKind::offline;
    case AKind::notSignedIn: return CKind::notSignedIn;
    default: return ZVContactsError(error);
    }
}

// Observers

int ZVContacts::addObserver(EventHandler handler) {
    observers_.emplace_back(++nextObserver_, std::move(handler));
    return nextObserver_;
}

void ZVContacts::removeObserver(int token) {
    std::erase_if(observers_, [token](const auto& observer) { return observer.first == token; });
}

void ZVContacts::emit(const ZVContactsEvent& event) {
    const auto snapshot = observers_;
    const Lifetime::Token alive = lifetime_.token();
    for (const auto& [token, handler] : snapshot) {
        if (alive.expired()) return;
        // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the analyzer loses the range's iterators.
        const bool stillThere = std::ranges::any_of(observers_, [&](const auto& o) { return o.first == token; });
        if (stillThere) handler(event);
    }
}

void ZVContacts::setConnection(ZVPresenceConnection state) {
    if (state == connection_.peek()) return;
    log("presence: состояние " + textOf(connection_.peek()) + " → " + textOf(state));
    connection_ = state;
    emit(contacts_event::Connection{state});
}

// Lifecycle

void ZVContacts::start() {
    if (!isSignedIn()) return;
    started_ = true;
    kickDrain();
    if (loopTask_.isRunning()) return;
    loopTask_ = tasks_.start([this] { return runLoop(); });
}

void ZVContacts::stop() {
    started_ = false;
    for (TaskHandle* task : {&loopTask_, &retrySleep_, &drainTask_}) std::exchange(*task, {}).cancel();
    ++generation_;
    ++epoch_;
    if (socket_) std::exchange(socket_, nullptr)->close();
    cancelWatch();
    failWaiters(CKind::offline);

    const bool changed = connection_.peek() != ZVPresenceConnection::stopped();
    if (changed) {
        log("presence: состояние " + textOf(connection_.peek()) + " → stopped");
        connection_ = ZVPresenceConnection::stopped();
    }
    contacts_.set({});
    liveStatus_.clear();
    incoming_.set({});
    outgoing_ = std::nullopt;
    activeCallID_ = std::nullopt;
    telemetryQueue_.clear();
    pendingCards_.clear();
    hostedGuest_.reset();
    pendingCall_.reset();
    dialing_ = false;
    withdrawCallHost();
    if (changed) emit(contacts_event::Connection{ZVPresenceConnection::stopped()});
}

void ZVContacts::reconnectNow() {
    if (!started_) return;
    skipDelay_ = true;
    if (retrySleep_.isRunning()) retrySleep_.cancel();
    if (socket_) socket_->close();
    kickDrain();
}

Task<> ZVContacts::runLoop() {
    int attempt = 0;
    while (true) {
        if (taskIsCancelled() || !started_) co_return;
        if (!isSignedIn()) {
            log("presence: no session, stopped");
            stop();
            co_return;
        }
        setConnection(attempt == 0 ? ZVPresenceConnection::connecting() : ZVPresenceConnection::reconnecting(attempt));

        std::shared_ptr<ZVPresenceSocket> socket;
        bool failed = false;
        try {
            socket = co_await session_.authorized([this](QString access) { return transport_->connect(access); });
        } catch (const Cancelled&) {
            co_return;
        } catch (const ZVAccountError& error) {
            if (stopsPresence(error.kind)) {
                log(QStringLiteral("presence: refused %1, stopped").arg(QLatin1String(error.what())));
                stop();
                co_return;
            }
            log("presence: connect failed (" + error.text() + ")");
            failed = true;
        } catch (const std::exception& error) {
            log("presence: connect failed (" + errorTextOf(error) + ")");
            failed = true;
        }
        if (socket) {
            if (taskIsCancelled()) {
                socket->close();
                co_return;
            }
            co_await serve(socket);
        }

        if (taskIsCancelled() || !started_) co_return;
        attempt = failed ? attempt + 1 : 1;
        setConnection(ZVPresenceConnection::reconnecting(attempt));
        if (std::exchange(skipDelay_, false)) {
            attempt = 0;
            continue;
        }
        const double delay = attempt <= static_cast<int>(retryDelays.size())
                                 ? retryDelays.at(static_cast<std::size_t>(attempt - 1))
                                 : retryPeriod;
        const Promise<> slept = tasks_.share(
            [this, delay]() -> Task<> {
                try {
                    co_await clock_.sleep(delay);
                } catch (const Cancelled&) {
                    // Cut short by a reconnect or a stop.
                }
            },
            &retrySleep_);
        try {
            co_await slept;
        } catch (const Cancelled&) {
            // The loop itself may have been cancelled; the top of the loop tells.
        }
        retrySleep_ = {};
        if (std::exchange(skipDelay_, false)) attempt = 0;
    }
}

Task<> ZVContacts::serve(std::shared_ptr<ZVPresenceSocket> socket) {
    const std::int64_t generation = ++generation_;
    socket_ = socket;
    lastReceived_ = clock_.now();
    setConnection(ZVPresenceConnection::online());
    const TaskHandle pulse = tasks_.start([this, generation, socket] { return keepAlive(generation, socket); });
    try {
        while (!taskIsCancelled()) {
            const QString text = co_await socket->receive();
            if (generation != generation_) break;
            lastReceived_ = clock_.now();
            handle(text);
        }
    } catch (const std::exception&) {
        // The socket ended, or the loop was cancelled.
    }
    pulse.cancel();
    socket->close();
    if (generation == generation_) dropped();
}

Task<> ZVContacts::keepAlive(std::int64_t generation, std::shared_ptr<ZVPresenceSocket> socket) {
    while (true) {
        co_await clock_.sleep(pulseInterval);
        if (generation != generation_) co_return;
        if (!isSignedIn()) {
            log("presence: signed out");
            stop();
            co_return;
        }
        if (clock_.now() - lastReceived_ >= silenceLimit) {
            log("presence: silent, reconnecting");
            socket->reportSilent();
            socket->close();
            co_return;
        }
        sendQuietly(tasks_, socket, QStringLiteral(R"({"type":"ping"})"));
    }
}

void ZVContacts::dropped() {
    log("presence: dropped");
    socket_ = nullptr;
    ++generation_;
    liveStatus_.clear();
    failWaiters(CKind::offline);
    if (const auto& call = outgoing_.peek()) {
        if (call->state == ZVCallState::calling && pendingCall_) {
            log("call: соединение статусов оборвалось до ringing — повторю call после переподключения");
        } else if (call->state == ZVCallState::calling || call->state == ZVCallState::ringing) {
            finishOutgoing(ZVCallState::cancelled, ZVContactsError(CKind::offline));
        }
    }
    const auto ringing = incoming_.peek();
    for (const ZVIncomingCall& call : ringing)
        emit(contacts_event::IncomingStopped{call.callID, ZVStopRingingReason::from(QStringLiteral("connection"))});
    incoming_.set({});
}

// Sending

void ZVContacts::logOut(const Json& message, bool sent) const {
    const auto type = jsonText(message, "type");
    if (!type || *type == u"ping") return;
    QString line = "presence: -> " + *type;
    if (const auto inSession = jsonBool(message, "in_session"))
        line += QStringLiteral(" in_session:") + (*inSession ? "true" : "false");
    if (jsonBool(message, "hosts_calls") == true) line += " hosts_calls";
    if (jsonText(message, "host") == u"callee") line += " host:callee";
    if (!sent) line += " — не отправлено: нет соединения";
    log(line);
}

Task<> ZVContacts::send(Json message) {
    const auto socket = socket_;
    if (!socket || connection_.peek() != ZVPresenceConnection::online()) {
        logOut(message, false);
        throw ZVContactsError(CKind::offline);
    }
    logOut(message, true);
    co_await socket->send(QString::fromUtf8(dumpJson(message)));
}

void ZVContacts::sendNow(const Json& message) {
    if (!socket_) {
        logOut(message, false);
        return;
    }
    logOut(message, true);
    sendQuietly(tasks_, socket_, QString::fromUtf8(dumpJson(message)));
}

// Key cards

std::unique_ptr<ZVLinkCards> ZVContacts::linkCards(std::shared_ptr<ZVCardRoom> room) {
    return std::make_unique<ZVLinkCards>(*this, std::move(room));
}

} // namespace zv
