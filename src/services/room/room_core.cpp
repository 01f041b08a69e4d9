// Construction, observers, and what the core sends.

#include "services/room/room_core.h"

#include <algorithm>

namespace zv {

ZVRoomCore::ZVRoomCore(std::shared_ptr<ZVRoomTransport> transport, std::shared_ptr<ZVSecureStore> store,
                       QString hostName, Clock& clock, LogLine log)
    : transport_(std::move(transport)),
      log_(log ? std::move(log) : [](const QString&) {}),
      credentialStore_(std::move(store), log_),
      clock_(clock),
      hostName_(std::move(hostName)) {
    credentialStore_.migrateLegacyCredentials();
}

int ZVRoomCore::addObserver(RoomEventHandler handler) {
    observers_.push_back({++nextObserver_, std::move(handler)});
    return nextObserver_;
}

void ZVRoomCore::removeObserver(int token) {
    std::erase_if(observers_, [token](const EventObserver& observer) { return observer.id == token; });
}

void ZVRoomCore::setOnEvent(RoomEventHandler handler) {
    onEventHandler_ = handler;
    const auto entry = std::ranges::find(observers_, onEventID_, &EventObserver::id);
    if (!handler) {
        if (entry != observers_.end()) observers_.erase(entry);
        onEventID_.reset();
    } else if (entry != observers_.end()) {
        entry->handler = std::move(handler);
    } else {
        onEventID_ = addObserver(std::move(handler));
    }
}

bool ZVRoomCore::emit(const ZVRoomEvent& event) {
    const Lifetime::Token alive = lifetime_.token();
    for (const EventObserver& observer : std::vector(observers_)) {
        if (std::ranges::find(observers_, observer.id, &EventObserver::id) == observers_.end()) continue;
        observer.handler(event);
        if (alive.expired()) return false;
    }
    return true;
}

bool ZVRoomCore::announce(ZVRoomConnection connection) {
    connection_ = connection;
    return emit(RoomEvent::Connection{connection});
}

void ZVRoomCore::signal(const QByteArray& data, const std::optional<QString>& to) {
    requireAdmitted();
    const auto payload = parseJson(data);
    if (!payload) throw ZVRoomError(ZVRoomError::Kind::badRequest);
    Json message = {{"type", "signal"}, {"data", *payload}};
    if (to) message["to"] = *to;
    send(message);
}

void ZVRoomCore::requestTurn() {
    requireAdmitted();
    send({{"type", "turn"}});
}

void ZVRoomCore::requireAdmitted() const {
    if (phase_.peek() != ZVRoomPhase::admitted) throw ZVRoomError(ZVRoomError::Kind::notConnected);
}

void ZVRoomCore::send(const Json& message) {
    if (!socket_ || connection_.peek() != ZVRoomConnection::online) throw ZVRoomError(ZVRoomError::Kind::notConnected);
    socket_->send(QString::fromUtf8(dumpJson(message)));
}

void ZVRoomCore::failLinkWaiters(const ZVRoomError& error) {
    for (const auto& waiter : std::exchange(linkWaiters_, {})) waiter.reject(error);
}

void ZVRoomCore::removePeer(Observable<std::vector<ZVRoomPeer>>& list, const QString& participant) {
    std::vector<ZVRoomPeer> others = list.peek();
    std::erase_if(others, [&participant](const ZVRoomPeer& peer) { return peer.participant == participant; });
    list = std::move(others);
}

void ZVRoomCore::moveToHost(const QString& hostName) {
    intent_.renew();
    hostName_ = hostName;
    room_ = std::nullopt;
    participant_ = std::nullopt;
}

} // namespace zv
