#include "session/link/artist_rooms_live.h"

namespace zv {
namespace {

bool hasEnded(const ZVRoomSignalSource& room, ZVRoomEndReason::Kind reason) {
    const ZVRoomPhase& phase = room.phase();
    return phase.kind == ZVRoomPhase::ended && phase.reason && phase.reason->kind == reason;
}

} // namespace

ArtistRoomsLive::ArtistRoomsLive(GuestJoin& join, std::shared_ptr<ZVRoomSignalSource> core, Actions actions)
    : join_(join), core_(std::move(core)), actions_(std::move(actions)) {
    join.onAdmitted = lifetime_.guard([this] { admitted(); });
    join.onClosed = lifetime_.guard([this] { closed(); });
    join.onHostGone = lifetime_.guard([this] {
        if (link_) link_->producerQuit();
    });
    join.holdOnRoomEnd = [this, alive = lifetime_.token()] { return !alive.expired() && holdsOnRoomEnd(); };
}

void ArtistRoomsLive::admitted() {
    if (link_ && !link_->isLeft()) return;
    if (link_) forgetLink();
    moveSig_.reset();
    moveNet_.reset();

    Signaling signaling = actions_.makeSignaling(core_);
    if (const auto host = join_.roomHost(); host && actions_.move) signaling = makeMovable(signaling, *host);
    link_ = actions_.start(signaling);
    if (!link_) return;

    ++talksStarted_;
    link_->roomBye = [this, alive = lifetime_.token(), net = moveNet_] {
        if (net) net->leaveAll();
        if (alive.expired()) return []() -> Task<> { co_return; }();
        join_.leave();
        return join_.parted();
    };
}

ArtistRoomsLive::Signaling ArtistRoomsLive::makeMovable(const Signaling& primary, const QString& roomHost) {
    moveNet_ = actions_.move(join_.name(), join_.roomSecret());
    moveSig_ = std::make_shared<ZVRoomMoveSignaling>(ZVRoomMoveSignaling::Options{
        .side = ZVRoomMoveSignaling::Side::artist, .hub = "https://" + roomHost, .primary = primary, .net = moveNet_});
    moveNet_->onRoomGone = lifetime_.guard([this](const Signaling& channel) { reserveGone(channel); });
    if (auto* room = dynamic_cast<ZVRoomCore*>(core_.get())) room->setKeepAlive(ZVRoomMoveRoomNet::keepAlive);
    return moveSig_;
}

void ArtistRoomsLive::forgetLink() {
    link_.reset();
    ++talksClosed_;
}

void ArtistRoomsLive::closed() {
    const auto link = link_; // until it has been left
    if (!link) return;
    forgetLink();
    actions_.stop();
}

/// A room that broke down is no reason to end while a reserve can take over; one that was ended on purpose is.
bool ArtistRoomsLive::holdsOnRoomEnd() const {
    if (!moveSig_ || !link_) return false;
    if (!moveSig_->onPrimary()) return true;
    if (!moveSig_->hasReserve()) return false;
    return hasEnded(*core_, ZVRoomEndReason::other) || core_->connection() == ZVRoomConnection::lost;
}

void ArtistRoomsLive::reserveGone(const Signaling& channel) {
    if (!moveSig_ || channel != moveSig_->currentSignaling()) return;
    const auto room = moveNet_->core(channel);
    join_.roomEnded(room && hasEnded(*room, ZVRoomEndReason::roomEnded));
}

} // namespace zv
