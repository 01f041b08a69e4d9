#include "session/invite/room_backend.h"

#include "session/invite/performer_keyring.h"

namespace zv {

ZVRoomGuestBackend::ZVRoomGuestBackend(std::shared_ptr<ZVRoomTransport> transport, std::shared_ptr<ZVSecureStore> store,
                                       Clock& clock, LogLine log)
    : guest(std::make_shared<ZVRoomGuest>(std::move(transport), storeOrKeyring(std::move(store), ".room"), clock,
                                          std::move(log))) {}

} // namespace zv
