#include "services/room/room_error.h"

namespace zv {

ZVRoomError ZVRoomError::rateLimited(std::optional<double> retryAfter) {
    ZVRoomError error(Kind::rateLimited);
    error.retryAfter = retryAfter;
    return error;
}

ZVRoomError ZVRoomError::server(int status) {
    ZVRoomError error(Kind::server);
    error.status = status;
    return error;
}

ZVRoomError ZVRoomError::closed(std::optional<QString> reason) {
    ZVRoomError error(Kind::closed);
    error.reason = std::move(reason);
    return error;
}

ZVRoomError ZVRoomError::account(ZVAccountError cause) {
    ZVRoomError error(Kind::account);
    error.accountError = std::move(cause);
    return error;
}

ZVRoomError ZVRoomError::updateRequired(ZVRoomApp app) {
    ZVRoomError error(Kind::updateRequired);
    error.app = app;
    return error;
}

QString ZVRoomError::description() const {
    switch (kind) {
    case Kind::rateLimited: return "room: rate-limited";
    case Kind::server: return "room: server " + QString::number(status);
    case Kind::closed: return "room: closed";
    case Kind::account: return "room: account " + (accountError ? accountError->text() : QString());
    case Kind::updateRequired: return "room: update " + rawValue(app);
    case Kind::badInvite: return "room: bad invite";
    case Kind::unavailable: return "room: unavailable";
    case Kind::waitingFull: return "room: waiting-full";
    case Kind::roomsLimit: return "room: rooms-limit";
    case Kind::noCapacity: return "room: no-capacity";
    case Kind::badRequest: return "room: bad-request";
    case Kind::notSignedIn: return "room: not signed in";
    case Kind::offline: return "room: offline";
    case Kind::notHost: return "room: not host";
    case Kind::notConnected: return "room: not connected";
    case Kind::protocolError: return "room: protocol error";
    }
    return {};
}

const char* ZVRoomError::what() const noexcept {
    if (what_.empty()) what_ = description().toStdString();
    return what_.c_str();
}

bool ZVRoomError::isTransient() const {
    return kind == Kind::rateLimited || kind == Kind::server || kind == Kind::closed || kind == Kind::noCapacity ||
           kind == Kind::offline;
}

bool ZVRoomError::operator==(const ZVRoomError& other) const {
    return kind == other.kind && retryAfter == other.retryAfter && status == other.status && reason == other.reason &&
           accountError == other.accountError && app == other.app;
}

} // namespace zv
