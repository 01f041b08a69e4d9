#pragma once

/// The key-card exchange in one room: this side's sealed card goes to the others once it is admitted,
/// and theirs are handed to the contacts service, which pins a card once its contact list shows that
/// the sender shared a session with this user. Main thread only, like the room and the service.

#include "runtime/event_loop.h"
#include "services/contacts/contacts.h"
#include "services/room/room_core.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zv {

/// A room as the exchange sees it.
class ZVCardRoom {
public:
    virtual ~ZVCardRoom() = default;

    [[nodiscard]] virtual std::optional<QString> room() const = 0;
    [[nodiscard]] virtual std::optional<ZVRoomRole> role() const = 0;
    [[nodiscard]] virtual ZVRoomPhase phase() const = 0;
    [[nodiscard]] virtual std::vector<ZVRoomPeer> peers() const = 0;
    /// The room's 32-byte secret, which also seals display names.
    [[nodiscard]] virtual std::optional<QByteArray> cardSecret() const = 0;
    virtual int addObserver(RoomEventHandler handler) = 0;
    virtual void removeObserver(int token) = 0;
    /// Throws `ZVRoomError`.
    virtual Task<> signal(QByteArray data, std::optional<QString> to) = 0;
};

/// A room of the room client, which must outlive this object.
class ZVRoomCardRoom : public ZVCardRoom {
public:
    explicit ZVRoomCardRoom(ZVRoomCore& core) : core_(core) {}

    [[nodiscard]] std::optional<QString> room() const override { return core_.room(); }
    [[nodiscard]] std::optional<ZVRoomRole> role() const override { return core_.role(); }
    [[nodiscard]] ZVRoomPhase phase() const override { return core_.phase(); }
    [[nodiscard]] std::vector<ZVRoomPeer> peers() const override { return core_.peers(); }
    [[nodiscard]] std::optional<QByteArray> cardSecret() const override {
        return core_.nameSecret ? core_.nameSecret() : std::nullopt;
    }
    int addObserver(RoomEventHandler handler) override { return core_.addObserver(std::move(handler)); }
    void removeObserver(int token) override { core_.removeObserver(token); }
    Task<> signal(QByteArray data, std::optional<QString> to) override {
        core_.signal(data, to);
        co_return;
    }

private:
    ZVRoomCore& core_;
};

class ZVLinkCards {
public:
    /// Starts the exchange. The service may go first: then everything here does nothing.
    ZVLinkCards(ZVContacts& contacts, std::shared_ptr<ZVCardRoom> room);
    ~ZVLinkCards();
    ZVLinkCards(const ZVLinkCards&) = delete;
    ZVLinkCards& operator=(const ZVLinkCards&) = delete;

    /// Stops listening to the room.
    void close();

private:
    void handle(const ZVRoomEvent& event);
    void syncRoom();
    void sendCard(const std::optional<QString>& to);
    void receive(const QString& box, const QString& from, bool senderIsHost);
    [[nodiscard]] ZVContacts* contacts() const { return contactsAlive_.expired() ? nullptr : &contacts_; }

    ZVContacts& contacts_;
    Lifetime::Token contactsAlive_;
    std::shared_ptr<ZVCardRoom> room_;
    std::optional<int> observer_;
    std::optional<QString> roomID_;
    double since_ = 0;
    bool sentAll_ = false;
    std::set<QString> sent_;
    std::map<QString, QString> claimed_; ///< Account to the participant that presented it.
    std::set<QString> conflicted_;
    bool fromRoomSent_ = false;
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
