#pragma once

/// The plain values of the contacts service and its screen: contacts, the presence connection, calls,
/// the events that observers receive, and the telemetry of a finished session. Copied freely between
/// threads. Points in time are seconds since 1970.

#include "runtime/json.h"
#include "services/account/account_error.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

namespace zv {

enum class ZVContactStatus { online, inSession, offline };

[[nodiscard]] QString rawValue(ZVContactStatus status);
/// By exact match of "online", "in_session" or "offline".
[[nodiscard]] std::optional<ZVContactStatus> contactStatusFromRawValue(const QString& word);

/// The avatar reference of a contact, not its picture.
struct ZVContactAvatar {
    std::int64_t version = 0;
    QString ticket;
    std::optional<double> expiresAt;

    /// None unless "version" is a number that fits 64 bits (or a boolean) and "ticket" a text.
    [[nodiscard]] static std::optional<ZVContactAvatar> fromJson(const Json& object);

    bool operator==(const ZVContactAvatar&) const = default;
};

/// One entry of the contact list, identified by `id`.
struct ZVContact {
    QString id;
    QString name;
    std::optional<ZVContactAvatar> avatar;
    ZVContactStatus status = ZVContactStatus::offline;
    bool blocked = false;
    std::optional<double> lastSessionAt;

    /// None when "id" or "name" is not a text; every other member falls back to its default.
    [[nodiscard]] static std::optional<ZVContact> fromJson(const Json& object);
    /// The entries that read, in order; anything but an array gives none.
    [[nodiscard]] static std::vector<ZVContact> listFromJson(const Json& array);

    bool operator==(const ZVContact&) const = default;
};

/// The state of the presence socket.
struct ZVPresenceConnection {
    enum class Kind { stopped, connecting, online, reconnecting };

    [[nodiscard]] static ZVPresenceConnection stopped() { return {Kind::stopped, 0}; }
    [[nodiscard]] static ZVPresenceConnection connecting() { return {Kind::connecting, 0}; }
    [[nodiscard]] static ZVPresenceConnection online() { return {Kind::online, 0}; }
    /// `attempt` counts from 1.
    [[nodiscard]] static ZVPresenceConnection reconnecting(int attempt) { return {Kind::reconnecting, attempt}; }

    bool operator==(const ZVPresenceConnection&) const = default;

    Kind kind = Kind::stopped;
    int attempt = 0; ///< Only for `reconnecting`; 0 otherwise.
};

/// What every failing operation of the contacts service throws.
struct ZVContactsError : std::exception {
    enum class Kind {
        account, ///< With `accountError`.
        notSignedIn,
        offline,
        invalidInput,
        noKey,
        callActive,
        callGone,
        alreadyAnswering,
        rateLimited,
        server,
        protocolError,
    };

    ZVContactsError(Kind kind) : kind(kind) {}
    explicit ZVContactsError(ZVAccountError error) : kind(Kind::account), accountError(std::move(error)) {}

    /// For log lines, such as "contacts: call active".
    [[nodiscard]] QString description() const;
    [[nodiscard]] const char* what() const noexcept override;

    bool operator==(const ZVContactsError& other) const;

    Kind kind;
    std::optional<ZVAccountError> accountError; ///< Only for `account`.
};

enum class ZVCallState { calling, ringing, accepted, declined, cancelled, missed, busy, ended };

[[nodiscard]] QString rawValue(ZVCallState state);
/// By exact match of the case name.
[[nodiscard]] std::optional<ZVCallState> callStateFromRawValue(const QString& word);
/// A call in a final state changes no more.
[[nodiscard]] constexpr bool isFinal(ZVCallState state) {
    return state != ZVCallState::calling && state != ZVCallState::ringing && state != ZVCallState::accepted;
}

/// The one call that this user placed.
struct ZVOutgoingCall {
    std::optional<QString> callID; ///< None until the server has confirmed the call.
    QString to;                    ///< The called contact's id.
    ZVCallState state = ZVCallState::calling;
    QString room; ///< The call room this side created; empty when the callee hosts.
    double startedAt = 0;
    std::optional<ZVContactsError> failure; ///< Why the call ended, when an error ended it.
    bool calleeHosts = false;
    bool retrying = false; ///< The call message is being sent again after a reconnect.

    bool operator==(const ZVOutgoingCall&) const = default;
};

/// A call that rings on this device, identified by `callID`.
struct ZVIncomingCall {
    QString callID;
    QString fromID;
    QString fromName;
    std::optional<ZVContactAvatar> avatar;
    std::int64_t ringSeconds = 0;
    double receivedAt = 0;
    bool calleeHosts = false; ///< This side must host the call room.

    bool operator==(const ZVIncomingCall&) const = default;
};

/// Why an incoming call stopped ringing.
struct ZVStopRingingReason {
    enum class Kind { acceptedElsewhere, declined, cancelled, missed, other };

    /// "accepted-elsewhere", "declined", "cancelled" and "missed" exactly; anything else, or nothing, is `other`.
    [[nodiscard]] static ZVStopRingingReason from(const std::optional<QString>& wire);

    bool operator==(const ZVStopRingingReason&) const = default;

    Kind kind = Kind::other;
    QString other; ///< The text as received, for `other`.
};

/// What observers of the service receive, in the order it happens.
namespace contacts_event {
struct Connection {
    ZVPresenceConnection state;
    bool operator==(const Connection&) const = default;
};
struct IncomingCall {
    ZVIncomingCall call;
    bool operator==(const IncomingCall&) const = default;
};
struct IncomingStopped {
    QString callID;
    ZVStopRingingReason reason;
    bool operator==(const IncomingStopped&) const = default;
};
struct Outgoing {
    ZVOutgoingCall call;
    bool operator==(const Outgoing&) const = default;
};
/// The call became this device's session.
struct Joined {
    QString callID;
    bool operator==(const Joined&) const = default;
};
/// The session of the call ended.
struct CallEnded {
    QString callID;
    bool operator==(const CallEnded&) const = default;
};
struct ServerError {
    QString code;
    bool operator==(const ServerError&) const = default;
};
/// A key card of the contact was pinned for the first time.
struct CardPinned {
    QString contactID;
    bool operator==(const CardPinned&) const = default;
};
/// A pinned key of the contact was replaced.
struct CardKeyChanged {
    QString contactID;
    bool operator==(const CardKeyChanged&) const = default;
};
struct CardRefused {
    QString contactID;
    QString reason; ///< A short snake_case word.
    bool operator==(const CardRefused&) const = default;
};
struct ContactsChanged {
    bool operator==(const ContactsChanged&) const = default;
};
} // namespace contacts_event

using ZVContactsEvent =
    std::variant<contacts_event::Connection, contacts_event::IncomingCall, contacts_event::IncomingStopped,
                 contacts_event::Outgoing, contacts_event::Joined, contacts_event::CallEnded,
                 contacts_event::ServerError, contacts_event::CardPinned, contacts_event::CardKeyChanged,
                 contacts_event::CardRefused, contacts_event::ContactsChanged>;

/// Telemetry of one finished session.
struct ZVSessionSummary {
    enum class Quality { good, fair, poor };

    QString node;
    std::int64_t durationSeconds = 0;
    Quality quality = Quality::good;
    std::int64_t drops = 0;
    QStringList errors;

    /// The copy that may be sent, or none when the node's name is not a short lower-case word.
    [[nodiscard]] std::optional<ZVSessionSummary> normalized() const;
    /// The telemetry body; all five keys always.
    [[nodiscard]] Json json() const;

    bool operator==(const ZVSessionSummary&) const = default;
};

[[nodiscard]] QString rawValue(ZVSessionSummary::Quality quality);
[[nodiscard]] std::optional<ZVSessionSummary::Quality> sessionQualityFromRawValue(const QString& word);

} // namespace zv
