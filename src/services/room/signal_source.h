#pragma once

#include "services/room/room_event.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace zv {

/// A room session, as those see it who only watch it and send through it. Main thread only.
class ZVRoomSignalSource {
public:
    virtual ~ZVRoomSignalSource() = default;

    [[nodiscard]] virtual const ZVRoomPhase& phase() const = 0;
    [[nodiscard]] virtual ZVRoomConnection connection() const = 0;
    [[nodiscard]] virtual std::optional<ZVRoomRole> role() const = 0;
    /// The other participants.
    [[nodiscard]] virtual const std::vector<ZVRoomPeer>& peers() const = 0;
    [[nodiscard]] virtual const std::vector<ZVRoomIceServer>& iceServers() const = 0;
    /// Whether the service sees this computer on a Russian network.
    [[nodiscard]] virtual std::optional<bool> selfRU() const { return std::nullopt; }

    /// Handlers are called synchronously, in the order of adding. Returns the token for `removeObserver`.
    virtual int addObserver(RoomEventHandler handler) = 0;
    virtual void removeObserver(int token) = 0;

    /// Sends a JSON text to one participant, or to all. Returns at once; throws `ZVRoomError`.
    virtual void signal(const QByteArray& data, const std::optional<QString>& to) = 0;
    /// The answer arrives as a `Turn` event. Throws `ZVRoomError`.
    virtual void requestTurn() = 0;
};

} // namespace zv
