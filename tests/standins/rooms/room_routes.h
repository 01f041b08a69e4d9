#pragma once

#include "standins/rooms/signal_routes.h"
#include "standins/service/account_routes.h"

#include <cstdint>
#include <list>

namespace zv::standin {

/// The room service: a signed-in account creates a room at /v1/rooms, and all enter it at /ws. Guests wait
/// for the host's admission. The place of one who drops out is held for as long as the room lives.
class RoomRoutes : public SignalRoutes {
public:
    RoomRoutes(WebServer& server, AccountRoutes& accounts);

    [[nodiscard]] std::size_t roomCount();
    /// How many guests may wait in one room; the next gets a 409.
    void setWaitingLimit(std::size_t limit);
    /// Refuses guests with a 426 that names "artist" or "studio", and tells the host; none lifts that.
    void requireUpdate(std::optional<QString> app);

    [[nodiscard]] bool isConnected(const QString& participant);
    /// Sends whatever a service might to one participant.
    void inject(const QString& participant, const Json& message);
    /// Breaks that one's connection; the place is held.
    void cut(const QString& participant);
    /// Ends a room as the service does by itself, with a reason such as "expired" or "host-gone".
    void endRoom(const QString& room, const QString& reason);
    /// The node loses its connections and forgets its rooms, so that a return earns a 404.
    void restartNode(const QString& host);

private:
    struct Member {
        QString id = randomToken();
        QString secret = randomToken();
        QString role;
        std::optional<QString> nameBox;
        Json ru;
        bool admitted = false;
        Line line;

        [[nodiscard]] Json describedAs(const char* type = nullptr) const;
    };
    struct Room {
        QString id = randomToken();
        QString host; ///< The name under which it was made.
        QString linkToken = randomToken();
        QString linkRole;
        std::int64_t capacity = 0;
        qint64 expiresAt = expiry();
        std::list<Member> members; ///< The owner first.

        [[nodiscard]] Member& owner() { return members.front(); }
        [[nodiscard]] Json linkFields() const;
        [[nodiscard]] Json listed(bool admitted, const Member& except) const;
        /// To the admitted members but the sender; what concerns a waiting guest goes to the owner alone.
        void tellAbout(const Member& subject, const Json& message) const;
    };
    struct Place {
        Room* room;
        Member* member;
    };

    Response createRoom(const Request& request);
    void offer(Upgrade& upgrade);
    [[nodiscard]] Room& roomForGuest(const Request& request);
    void enterAsGuest(const QString& roomId, const std::optional<QString>& nameBox, QWebSocket& socket);
    void enter(Place place, QWebSocket& socket);
    void reportDeparture(Place place, bool held) const;

    void handle(Place place, const Json& message);
    void relay(Place from, const Json& message) const;
    /// The error code, or none when it was carried out.
    std::optional<QString> command(Room& room, const QString& type, const Json& message);
    void admit(Room& room, Member& guest);
    static void remove(Room& room, Member& member);
    void end(Room& room, const QString& reason);

    [[nodiscard]] std::optional<Place> find(QString Member::* field, const QString& value);

    AccountRoutes& accounts_;
    std::list<Room> rooms_;
    std::size_t waitingLimit_ = 8;
    std::optional<QString> outdatedApp_;
};

} // namespace zv::standin
