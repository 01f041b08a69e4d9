// Opening, reading, watching and ending the room socket.

#include "services/room/room_core.h"

#include "runtime/numbers.h"

namespace zv {

using ErrorKind = ZVRoomError::Kind;

Task<> ZVRoomCore::establish(RoomEntry entry) {
    intent_.renew();
    stopReconnect();
    const Lifetime::Token wanted = intent_.token();
    connection_ = ZVRoomConnection::connecting;

    ZVRoomTransport::Opened opened;
    try {
        opened = co_await transport_->connect(hostName_, std::move(entry));
    } catch (const Cancelled&) {
        if (!wanted.expired()) connection_ = ZVRoomConnection::idle;
        throw;
    } catch (const std::exception& failure) {
        if (wanted.expired()) throw ZVRoomError(ErrorKind::notConnected);
        const auto* known = dynamic_cast<const ZVRoomError*>(&failure);
        const ZVRoomError error = known ? *known : ErrorKind::offline;
        log_("room: connect failed " + error.description());
        connection_ = ZVRoomConnection::idle;
        throw error;
    }
    if (wanted.expired()) {
        // Attaching it would revive a room that was left, and store its credentials again.
        opened.socket->close();
        throw ZVRoomError(ErrorKind::notConnected);
    }
    attach(opened);
}

Task<> ZVRoomCore::returnWith(ZVRoomCredentials credentials) {
    room_ = credentials.room;
    participant_ = credentials.participant;
    credentials_ = credentials;
    try {
        co_await establish({.secret = credentials.secret});
    } catch (const ZVRoomError& error) {
        if (error.kind == ErrorKind::unavailable) endAsUnavailable();
        if (!error.isTransient()) throw;
        startReconnect();
    }
}

void ZVRoomCore::attach(const ZVRoomTransport::Opened& opened) {
    closeSocket();
    socket_ = opened.socket;
    const Lifetime::Token attached = generation_.token();
    announce(ZVRoomConnection::online);
    if (attached.expired()) return;
    handle(opened.first);
    if (attached.expired()) return;
    startKeepAlive();
    readTask_.start(readMessages(socket_));
}

void ZVRoomCore::closeSocket() {
    generation_.renew();
    readTask_.dropAll();
    pingTask_.dropAll();
    if (const auto socket = std::exchange(socket_, nullptr)) socket->close();
}

Task<> ZVRoomCore::readMessages(std::shared_ptr<ZVRoomSocket> socket) {
    const Lifetime::Token attached = generation_.token();
    while (!attached.expired()) {
        QString text;
        try {
            text = co_await socket->receive();
        } catch (const ZVRoomError& error) {
            dropped(error);
            co_return;
        }
        handle(text);
    }
}

void ZVRoomCore::setKeepAlive(std::optional<double> seconds) {
    if (std::exchange(keepAlive_, seconds) != seconds && socket_) startKeepAlive();
}

void ZVRoomCore::startKeepAlive() {
    pingTask_.dropAll();
    if (keepAlive_ > 0.0) pingTask_.start(pingWhileOnline(socket_, *keepAlive_));
}

Task<> ZVRoomCore::pingWhileOnline(std::shared_ptr<ZVRoomSocket> socket, double intervalSeconds) {
    bool answered = true;
    while (answered) {
        co_await clock_.sleep(intervalSeconds);
        if (connection_.peek() != ZVRoomConnection::online) co_return;
        answered = co_await socket->ping(intervalSeconds);
    }
    if (connection_.peek() != ZVRoomConnection::online) co_return;
    log_(formatText("room: нет ответа на ping %d с — обрыв (R965)", saturate<int>(intervalSeconds)));
    dropped(ErrorKind::offline);
}

void ZVRoomCore::dropped(const ZVRoomError& error) {
    if (connection_.peek() != ZVRoomConnection::online) return;
    closeSocket();
    if (error == ZVRoomError::closed("replaced")) {
        log_("room: replaced by another connection");
        announce(ZVRoomConnection::closed);
        return;
    }
    log_("room: dropped");
    startReconnect();
}

void ZVRoomCore::eraseCredentials() {
    credentials_.reset();
    credentialStore_.eraseCredentials(hostName_, room_.peek());
}

void ZVRoomCore::endAsUnavailable() {
    const ZVRoomEndReason reason(ZVRoomEndReason::other, "unavailable");
    finish({ZVRoomPhase::ended, reason}, RoomEvent::Ended{reason});
}

void ZVRoomCore::lose() {
    eraseCredentials();
    intent_.renew();
    stopReconnect();
    closeSocket();
    failLinkWaiters(ZVRoomError::closed());
    if (announce(ZVRoomConnection::lost)) emit(RoomEvent::Lost{});
}

void ZVRoomCore::finish(ZVRoomPhase phase, const std::optional<ZVRoomEvent>& event) {
    eraseCredentials();
    intent_.renew();
    stopReconnect();
    closeSocket();
    phase_ = std::move(phase);
    pending_ = {};
    peers_ = {};
    calleeKey.reset();
    connection_ = ZVRoomConnection::finished;
    failLinkWaiters(ZVRoomError::closed());
    if (!event || emit(*event)) emit(RoomEvent::Connection{ZVRoomConnection::finished});
}

void ZVRoomCore::forget() {
    if (connection_.peek() != ZVRoomConnection::finished) finish(ZVRoomPhase::left, std::nullopt);
}

void ZVRoomCore::suspend() {
    intent_.renew();
    stopReconnect();
    closeSocket();
    const ZVRoomConnection state = connection_.peek();
    if (state != ZVRoomConnection::finished && state != ZVRoomConnection::lost) connection_ = ZVRoomConnection::closed;
}

} // namespace zv
