#include "app/artist_call_guest.h"

namespace zv {

Task<> ArtistCallGuest::joinCall(ZVRoomInvite invite, QString name) {
    join_.joinCall(invite, name);
    co_return;
}

} // namespace zv
