// What the room service can send a participant on its socket: any messages, one a line, the first as the one that
// opens the socket. The welcome may name the participant the room's host, so that the host's messages are read too,
// and the owner may end the core on hearing any of its events, as a window that closes on it does.

#include "services/room/room_guest.h"
#include "support/qt/fuzz_application.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/rooms/scripted_transport.h"

#include <cstdint>
#include <memory>

namespace {

using namespace zv;

const QByteArray kRoomSecret(32, 's');

/// Reads the core's lists and its link as the screens read them.
void look(const ZVRoomCore& core) {
    for (const auto* list : {&core.peers(), &core.pending()}) {
        for (const ZVRoomPeer& peer : *list) static_cast<void>(peer.participant.size() + peer.name.size());
    }
    for (const ZVRoomIceServer& server : core.iceServers()) static_cast<void>(server.urls.size());
    if (const auto& link = core.link()) static_cast<void>(link->token.size() + link->joinURL.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says after how many events the owner ends the core, none for 0.
    const unsigned endAfter = data[0];
    const QList<QByteArray> messages =
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)).split('\n');

    test::ManualClock clock;
    const auto transport = std::make_shared<test::ScriptedTransport>();
    auto core = std::make_unique<ZVRoomGuest>(transport, std::make_shared<ZVMemorySecureStore>(), clock,
                                              [](const QString& line) { static_cast<void>(line.size()); });
    core->watchSystemNetwork = false;
    core->calleeKey = QByteArray(32, 'c');
    unsigned heard = 0;
    core->setOnEvent([&core, &heard, endAfter](const ZVRoomEvent&) {
        if (++heard == endAfter) core.reset();
    });

    TaskScope tasks;
    tasks.start(core->join({.host = "rooms.test", .token = "token-123", .secret = kRoomSecret}, "Anna"));
    const std::shared_ptr<test::ScriptedSocket> socket = transport->accept(messages.front());
    for (qsizetype next = 1; core && next < messages.size(); ++next) {
        look(*core);
        socket->deliver(messages[next]);
    }
    if (core) look(*core);
    return 0;
}
