// What anyone can make the application read: a link, and the name box or card of a stranger in a room.

#include "services/room/room_invite.h"
#include "services/room/app_message.h"
#include "services/room/name_box.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zv;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    if (const auto invite = ZVRoomInvite::parse(text, {"a.test"})) {
        if (invite->host != "a.test" || !ZVRoomInvite::validToken(invite->token)) std::abort();
    }
    if (ZVRoomNameBox::open(text, QByteArray(32, 'k'))) std::abort();
    const QString name = ZVRoomNameBox::sanitize(text);
    if (ZVRoomNameBox::sanitize(name) != name) std::abort();
    if (ZVRoomAppMessage::cardBox(bytes) && !ZVRoomAppMessage::isAppMessage(bytes)) std::abort();
    return 0;
}
