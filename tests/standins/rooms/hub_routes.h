#pragma once

#include "standins/rooms/signal_routes.h"

#include <array>
#include <list>

namespace zv::standin {

/// The signalling hub: rooms of two under /api/rooms, entered at /ws?t=KEY.
class HubRoutes : public SignalRoutes {
public:
    /// The bearer token of the room API.
    static constexpr const char* kToken = "hub-api-token";

    struct Invite {
        QString room;
        QString producerKey;
        QString artistKey;
        /// The application's form, without a fragment. It names the port, since a link to a bare
        /// room host would be taken for a room link.
        QString joinURL;
    };

    explicit HubRoutes(WebServer& server);

    /// Makes a room without the API. `host` may carry a port.
    Invite addRoom(const QString& host);
    [[nodiscard]] std::size_t roomCount();
    void setRoomLimit(std::size_t limit);

    [[nodiscard]] bool isConnected(const QString& key);
    /// Sends whatever a hub might to the holder of the key.
    void inject(const QString& key, const Json& message);
    /// Breaks that one's connection; the key stays good.
    void cut(const QString& key);
    /// The node loses its connections and forgets its rooms, whose keys then earn a 410.
    void restartNode(const QString& host);

private:
    struct Seat {
        QString key = randomToken();
        Json ru;
        Line line;
    };
    struct Room {
        QString id = randomToken();
        QString node;
        std::array<Seat, 2> seats; ///< The producer's, then the artist's.
    };
    struct Place {
        Room* room;
        Seat* seat;
        Seat* other;
    };

    Response createRoom(const Request& request);
    Response deleteRoom(const Request& request);
    void offer(Upgrade& upgrade);
    void enter(const QString& key, QWebSocket& socket);
    void handle(Place place, const Json& message);
    [[nodiscard]] std::optional<Place> find(const QString& key);

    std::list<Room> rooms_;
    std::optional<std::size_t> roomLimit_;
};

} // namespace zv::standin
