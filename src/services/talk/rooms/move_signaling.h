#pragma once

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "runtime/promise.h"
#include "services/placement/room_move.h"
#include "services/talk/rooms/move_net.h"
#include "services/talk/signaling/session_signaling.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zv {

/// A channel whose room can move to another node while the talk goes on. It holds one slot for each room;
/// the talk session hears only the current one, and a move as a passing loss followed by a new connection.
///
/// The studio side keeps a reserve room ready, and follows the performer into it. The artist side is told
/// of the reserve, and decides when to go. Main thread only; the hooks must not destroy the channel.
class ZVRoomMoveSignaling : public ZVSessionSignaling {
public:
    enum class Side { studio, artist };

    struct Options {
        Side side = Side::artist;
        QString hub;                    ///< Of the primary room.
        ZVRoomMoveNet::Channel primary; ///< Without one, the network makes it.
        std::shared_ptr<ZVRoomMoveNet> net;
        std::optional<BootstrapList> list; ///< For the studio side, as is the next.
        std::optional<bool> producerRU;
        Clock* clock = &systemClock();
        bool autoTick = true; ///< Whether it calls `tick` itself while it is open.
    };

    explicit ZVRoomMoveSignaling(Options options);

    void attach(ZVSessionSignalingDelegate& delegate, LogLine log) override;
    bool open() override;
    void sendData(const Json& message) override;
    void requestIceServers() override;
    void bye() override;
    void close() override;
    /// Returns to the primary room, and forgets all about moves.
    void reset() override;
    void invalidate() override;
    [[nodiscard]] ZVHubSignaling* primaryHub() override;

    [[nodiscard]] Side side() const { return options_.side; }
    [[nodiscard]] ZVRoomMoveNet::Channel currentSignaling() const { return current_->channel; }
    [[nodiscard]] bool onPrimary() const { return current_ == slots_.front(); }
    [[nodiscard]] int moves() const { return moves_; }

    /// Does what has become due with time.
    void tick();

    std::function<void(const QString& oldHub, const QString& newHub)> onMove;

    // The artist side

    /// Takes the producer's announcement.
    void setReserve(const QString& hub, const QString& key);
    [[nodiscard]] bool hasReserve() const { return reserve_.has_value(); }

    // The studio side

    /// Lets the primary room serve as a reserve once the talk has left it.
    void setPrimaryArtistKey(const QString& key);
    /// Repeats the last announcement, or looks for a reserve to announce.
    void announceReserve();
    /// While the session is ending, losses are not acted on and no reserve is kept.
    void markEnding() { ending_ = true; }
    void clearEnding() { ending_ = false; }
    /// Deletes the reserve rooms that this side created. Each promise is settled when its request is over.
    std::vector<Promise<>> closeReserves();

    /// A reserve is ready: the owner carries this to the performer, sealed.
    std::function<void(const QString& hub, const QString& key)> onReserve;
    /// The node of a room that the talk has left has died, or is back.
    std::function<void(const QString& hub)> onRoomDead;
    std::function<void(const QString& hub)> onRoomBack;

private:
    struct Address {
        QString hub;
        QString key;

        bool operator==(const Address&) const = default;
    };

    /// One room, and the delegate of its channel.
    struct Slot final : ZVSessionSignalingDelegate, std::enable_shared_from_this<Slot> {
        Slot(ZVRoomMoveSignaling& owner, ZVRoomMoveNet::Channel channel, QString hub);

        void signalingConnected(bool peerPresent, const TalkIceServers& iceServers) override;
        void signalingPeerPresent(bool present) override;
        void signalingIceServers(const TalkIceServers& iceServers) override;
        void signalingData(const Json& message) override;
        void signalingLost(bool isFinal) override;
        void signalingRegion(int self, int other) override;

        [[nodiscard]] bool isCurrent() const { return owner.current_.get() == this; }
        void close();

        ZVRoomMoveSignaling& owner;
        const ZVRoomMoveNet::Channel channel;
        const QString hub;
        std::optional<QString> artistKey; ///< With one, the room can be announced as a reserve.
        bool up = false;
        bool peer = false;
        bool closed = false;
        bool final = false; ///< Its last loss was.
        bool left = false;  ///< The talk has switched away from it.
        bool dead = false;  ///< `onRoomDead` was called for it.
        TalkIceServers ice;
        std::optional<std::pair<int, int>> region;
    };

    // move_signaling.cpp
    [[nodiscard]] std::shared_ptr<Slot> makeSlot(const QString& hub);
    void attachSlot(Slot& slot) const;
    [[nodiscard]] bool isStudio() const { return side() == Side::studio; }
    [[nodiscard]] double now() const { return options_.clock->uptime(); }
    void log(const QString& text) const;
    [[nodiscard]] static QString hostText(const QString& hub);

    /// Calls one event of the talk session. False when that reset or destroyed this channel.
    template <class... Arguments>
    bool tell(Arguments&&... eventAndArguments) {
        const Lifetime::Token generation = generation_.token();
        attachment_.tell(std::forward<Arguments>(eventAndArguments)...);
        return !generation.expired();
    }

    // move_signaling_artist.cpp
    void artistLost(bool final);
    void artistTick();
    Task<> surveyBoth(QString oldHub, QString reserveHub);
    void moveToReserve();
    void forgetLoss();

    // move_signaling_studio.cpp
    void studioLost(Slot& slot, bool wasUp);
    void currentRoomLost();
    bool switchTo(Slot& slot);
    void keepReserve();
    [[nodiscard]] const Slot* readyReserve() const;
    void seekReserve();
    Task<> placeReserve(QStringList candidates, std::set<QString> exclude);
    Task<> createReserve(QString hub);
    void announce(const Slot& slot);
    [[nodiscard]] bool isAdvertised(const Slot& slot) const { return advertised_ && advertised_->hub == slot.hub; }
    void declareDead(Slot& slot);

    const Options options_;
    SignalingAttachment attachment_;
    std::vector<std::shared_ptr<Slot>> slots_; ///< The primary first.
    std::shared_ptr<Slot> current_;
    bool opened_ = false;
    int moves_ = 0;
    Timer timer_;

    // The artist side
    std::optional<Address> reserve_;
    std::optional<RoomMove::Loss> loss_;
    std::optional<RoomMove::Probe> probe_;
    std::optional<double> lastSurvey_;
    bool sessionEnded_ = false;

    // The studio side
    struct OwnedRoom {
        QString hub;
        QString room;
    };
    std::vector<OwnedRoom> owned_;
    std::optional<Address> advertised_;
    std::optional<double> lastReserveTry_;
    bool creating_ = false;
    bool ending_ = false;

    Lifetime generation_; ///< Renewed by `reset`.
    TaskScope surveying_;
    TaskScope roomWork_; ///< Runs on past a `reset`, so that no room is left behind.
};

} // namespace zv
