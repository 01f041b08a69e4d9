#include "services/room/room_host.h"

namespace zv {

using ErrorKind = ZVRoomError::Kind;

ZVRoomHost::ZVRoomHost(ZVAccountSession& session, std::shared_ptr<ZVRoomTransport> transport,
                       std::shared_ptr<ZVSecureStore> store, QString host, Clock& clock, LogLine log)
    : ZVRoomCore(std::move(transport), std::move(store), std::move(host), clock, std::move(log)), session_(session) {
    role_ = ZVRoomRole::host;
}

Task<ZVRoomCreated> ZVRoomHost::create(std::optional<std::int64_t> capacity, std::optional<ZVRoomRole> linkRole) {
    const Lifetime::Token wanted = intent_.token();
    const ZVRoomCreateReply reply = co_await requestRoom(capacity, linkRole);
    if (wanted.expired()) throw ZVRoomError(ErrorKind::notConnected);

    const ZVRoomCreated& created = reply.created;
    const ZVRoomCredentials credentials{ZVRoomRole::host, hostName(), created.room, created.participant,
                                        reply.hostSecret};
    if (!credentialStore_.saveCredentials(credentials)) throw ZVRoomError(ErrorKind::protocolError);
    capacity_ = created.capacity;
    expiresAt_ = created.expiresAt;
    link_ = created.link;
    phase_ = ZVRoomPhase::admitted;
    co_await returnWith(credentials);
    co_return created;
}

Task<ZVRoomCreateReply> ZVRoomHost::requestRoom(std::optional<std::int64_t> capacity,
                                                std::optional<ZVRoomRole> linkRole) {
    const auto roleWord = linkRole ? std::optional(rawValue(*linkRole)) : std::nullopt;
    const QString host = hostName();
    try {
        co_return co_await session_.authorized(
            [&](QString access) { return transport_->createRoom(host, std::move(access), capacity, roleWord); });
    } catch (const ZVAccountError& error) {
        if (error.kind == ZVAccountError::Kind::notSignedIn) throw ZVRoomError(ErrorKind::notSignedIn);
        throw ZVRoomError::account(error);
    }
}

Task<> ZVRoomHost::resume() {
    const auto credentials = credentialStore_.loadCredentials(hostName(), room());
    if (!credentials || credentials->role != ZVRoomRole::host || credentials->host != hostName()) {
        throw ZVRoomError(ErrorKind::unavailable);
    }
    co_await returnWith(*credentials);
}

void ZVRoomHost::admit(const QString& participant) {
    hostAction({{"type", "admit"}, {"participant", participant}});
}

void ZVRoomHost::decline(QString participant) {
    hostAction({{"type", "decline"}, {"participant", participant}});
    removePeer(pending_, participant);
}

void ZVRoomHost::end() {
    hostAction({{"type", "end"}});
    finish({ZVRoomPhase::ended, ZVRoomEndReason::roomEnded}, RoomEvent::Ended{ZVRoomEndReason::roomEnded});
}

Task<ZVRoomLinkInfo> ZVRoomHost::newLink() {
    requireHostRole();
    const Promise<ZVRoomLinkInfo> answer;
    linkWaiters_.push_back(answer);
    try {
        send({{"type", "new-link"}});
    } catch (const ZVRoomError& error) {
        failLinkWaiters(error);
    }
    co_return co_await answer;
}

void ZVRoomHost::retarget(const QString& host) {
    if (host == hostName()) return;
    const Lifetime::Token alive = lifetime_.token();
    if (connection() != ZVRoomConnection::idle) forget();
    if (!alive.expired()) moveToHost(host);
}

void ZVRoomHost::requireHostRole() const {
    if (role() != ZVRoomRole::host) throw ZVRoomError(ErrorKind::notHost);
}

void ZVRoomHost::hostAction(const Json& command) {
    requireHostRole();
    send(command);
}

} // namespace zv
