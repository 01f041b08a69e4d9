#pragma once

#include "runtime/user_defaults.h"
#include "services/contacts/call_keys.h"
#include "services/contacts/contacts.h"
#include "services/contacts/link_cards.h"
#include "services/room/room_host.h"
#include "services/room/room_secret.h"
#include "standins/producer/producer.h"
#include "standins/relay/relay.h"
#include "standins/rooms/hub_routes.h"
#include "standins/rooms/room_routes.h"
#include "standins/service/contacts_routes.h"
#include "standins/service/service.h"
#include "standins/talk_peer/talk_peer.h"

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace zv::standin {

/// The service with all that an invited session needs. One may serve several studios.
struct StudioService : Service {
    HubRoutes& hubs = add<HubRoutes>();
    RoomRoutes& rooms = add<RoomRoutes>(accounts);
    ContactsRoutes& contacts = add<ContactsRoutes>(accounts);

    /// Every request and signalling message that has reached it, as one text.
    [[nodiscard]] QByteArray allItSaw();
};

struct StudioOptions {
    enum class Way { hub, room };

    Way way = Way::hub;
    QString name = "Anna";
    bool admitsAtOnce = true; ///< Otherwise a room's guest waits for `admit`.
    /// With a room: the producer is online for its contacts and shows its key card in its room, so that after
    /// the session the performer can call it and be called by it.
    bool contacts = false;
    bool showsPicture = true;
    double toneHertz = 1000; ///< The producer's voice.
    float toneAmplitude = 0.3F;
    ProducerOptions producer; ///< Its link is the studio's to set.
    ProducerSwitches switches;
    /// Starts each relay elsewhere, in a process of its own for instance, and returns the port it listens on;
    /// empty runs them on threads of this process, where `relay` can steer them.
    std::function<std::uint16_t(const Relay::Options&)> startsRelay;
};

/// Stands in for a producer's whole application: it invites a performer, talks and shows a picture, and when asked
/// sends the performer's engine to its own through a TLS relay. It runs on this thread's event loop, which the
/// constructor and `end` spin; the performer may be in this process or in a child.
///
///     if (!test::inOwnNamespaces(standin::Service::hosts())) return;
///     standin::StudioService service;
///     standin::Studio studio(service, {.way = standin::StudioOptions::Way::room});
///     open(studio.inviteLink());
///     ASSERT_TRUE(test::spinUntil([&] { return studio.producer().take().frames() > 0; }));
class Studio {
public:
    explicit Studio(StudioService& service, StudioOptions options = {});

    /// With the room key: a hub invite in the application form, or a room's https link.
    [[nodiscard]] const QString& inviteLink() const { return inviteLink_; }
    [[nodiscard]] const QByteArray& roomKey() const { return roomKey_; }

    /// The names of the guests who wait.
    [[nodiscard]] QStringList waitingGuests() const;
    void admit();
    void decline();

    // What the performer is told about a take; the audio flows regardless. A stopped take shows as uploading
    // until it is confirmed.
    void startRecording();
    void stopRecording();
    void confirmTake();

    /// Starts a new relay, moves the producer's engine there, and tells the performer.
    void moveRelay();
    /// The producer's End: the engine says goodbye, and the room is closed.
    void end();

    // Calls between contacts, with `contacts`. Each call has a new room of the producer's, in which the
    // session then runs as in any room.

    [[nodiscard]] const QString& accountID() const { return accountID_; }
    [[nodiscard]] ZVContacts& contacts() { return *contacts_; }
    /// Rings the performer's account; its accept lets it into the call's room.
    void call(const QString& account);
    /// Answers the call that rings here, or throws when none rings.
    void acceptCall();

    /// Waits for `moreFrames` more of the take, and for every gap to be filled; then compares it with the backing
    /// track, which the simulated card loops into the take. Empty when they match, otherwise what differs.
    [[nodiscard]] std::optional<std::string> takeMismatch(std::uint64_t moreFrames);

    /// The name that the performer has announced.
    [[nodiscard]] const QString& performerName() const { return performerName_; }
    [[nodiscard]] Producer& producer() { return producer_; }
    [[nodiscard]] TalkPeer& peer() { return *peer_; }
    /// The one in use. Throws when the relays run elsewhere.
    [[nodiscard]] Relay& relay();
    /// Null for a hub invite.
    [[nodiscard]] ZVRoomHost* room() { return room_.get(); }

private:
    [[nodiscard]] LinkEnd::Options startRelay();
    [[nodiscard]] ProducerOptions throughNewRelay(ProducerOptions options);
    void openHubRoom();
    void openServiceRoom();
    void signIn();
    [[nodiscard]] std::shared_ptr<ZVRoomHost> makeRoomHost();
    void startContacts();
    std::shared_ptr<ZVCallRoomHost> newCallRoom();
    void enterCallRoom();
    void startPeer(std::shared_ptr<ZVSessionSignaling> signaling);
    void answer(const Json& message);
    void sendEngineInvite();

    StudioService& service_;
    const StudioOptions options_;
    const QByteArray roomKey_ = ZVRoomSecret::generate().value();
    const std::string relayToken_;
    std::list<Relay> relays_;
    std::size_t relaysStarted_ = 0;
    Producer producer_;

    QString inviteLink_;
    QString hubRoom_;
    UserDefaults defaults_;
    std::unique_ptr<ZVAccountSession> account_;
    QString accountID_;
    std::shared_ptr<ZVRoomHost> room_;
    std::shared_ptr<ZVCallKeys> keys_;
    std::unique_ptr<ZVContacts> contacts_;
    std::unique_ptr<ZVLinkCards> cards_;
    std::shared_ptr<ZVCallRoomHost> callHost_;
    std::optional<TalkPeer> peer_;
    QString performerName_;
    std::int64_t take_ = 0;
};

} // namespace zv::standin
