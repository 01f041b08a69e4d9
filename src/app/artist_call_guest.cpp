#include "app/artist_call_guest.h"

#include "runtime/promise.h"
#include "services/contacts/contacts_types.h"

namespace zv {

using Screen = GuestJoin::Screen;

ArtistCallGuest::ArtistCallGuest(GuestJoin& join, std::function<void()> onGivenUp)
    : join_(join), onGivenUp_(std::move(onGivenUp)) {}

Task<> ArtistCallGuest::joinCall(ZVRoomInvite invite, QString name) {
    // The guest join ignores a room while it is in another one; that call must not count as joined.
    if (join_.isInRoom()) throw ZVContactsError(ZVContactsError::Kind::callActive);
    if (!invite.secret) throw ZVContactsError(ZVContactsError::Kind::noKey);
    waitWatch_.stop();
    join_.joinCall(invite, name);

    // A guest without a name stays on the name screen until the performer types one and joins, or gives up.
    const Promise<Outcome> settled;
    Observation watch([this, settled] {
        if (const Outcome now = outcome(); now != Outcome::pending) settled.resolve(now);
    });
    const Outcome result = co_await settled;
    watch.stop();
    if (result == Outcome::failed) {
        // The call is hung up: a card that offers to join its room again would lead nowhere.
        if (join_.screen.peek() == Screen::name || join_.screen.peek() == Screen::link) join_.close();
        throw ZVContactsError(ZVContactsError::Kind::offline);
    }
    if (join_.screen.peek() == Screen::waiting) watchWait();
}

ArtistCallGuest::Outcome ArtistCallGuest::outcome() const {
    switch (join_.screen()) {
    case Screen::joining: return Outcome::pending;
    case Screen::name: return join_.joinError() ? Outcome::failed : Outcome::pending;
    case Screen::waiting:
    case Screen::admitted: return Outcome::inRoom;
    case Screen::none:
    case Screen::link:
    case Screen::notAdmitted:
    case Screen::inactive:
    case Screen::ended:
    case Screen::needsUpdate:
    case Screen::studioOld: return Outcome::failed;
    }
    return Outcome::failed;
}

/// Once admitted, the session's own end closes the call; until then, only the wait can.
void ArtistCallGuest::watchWait() {
    waitWatch_ = Observation([this] {
        const Screen screen = join_.screen();
        if (screen == Screen::waiting || screen == Screen::joining) return;
        waitWatch_.stop();
        if (screen != Screen::admitted) untracked(onGivenUp_);
    });
}

} // namespace zv
