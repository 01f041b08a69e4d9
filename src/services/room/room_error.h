#pragma once

#include "services/account/account_error.h"
#include "services/room/room_types.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace zv {

/// What the room client throws. The first five kinds carry a value, and are made by the functions below.
class ZVRoomError : public std::exception {
public:
    enum class Kind {
        rateLimited,
        server,
        closed,
        account,
        updateRequired,
        badInvite,
        unavailable, ///< The room or its link does not exist, or there is nothing to resume.
        waitingFull,
        roomsLimit, ///< Of this account.
        noCapacity, ///< Of the service.
        badRequest,
        notSignedIn,
        offline,
        notHost,
        notConnected,
        protocolError,
    };

    ZVRoomError(Kind kind) : kind(kind) {}

    [[nodiscard]] static ZVRoomError rateLimited(std::optional<double> retryAfter);
    [[nodiscard]] static ZVRoomError server(int status);
    [[nodiscard]] static ZVRoomError closed(std::optional<QString> reason = {});
    [[nodiscard]] static ZVRoomError account(ZVAccountError error);
    [[nodiscard]] static ZVRoomError updateRequired(ZVRoomApp app);

    /// For the log; never holds a secret, a token or a link.
    [[nodiscard]] QString description() const;
    /// The same text.
    [[nodiscard]] const char* what() const noexcept override;

    /// Whether the same operation may succeed later.
    [[nodiscard]] bool isTransient() const;

    bool operator==(const ZVRoomError& other) const;

    Kind kind;
    std::optional<double> retryAfter; ///< Seconds.
    int status = 0;
    std::optional<QString> reason;
    std::optional<ZVAccountError> accountError;
    ZVRoomApp app = ZVRoomApp::studio;

private:
    mutable std::string what_;
};

} // namespace zv
