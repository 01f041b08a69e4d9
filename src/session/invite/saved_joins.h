#pragma once

/// The two records that let a join outlive the process. They hold the room key, so they live in the secure store.
/// Nothing here throws: a record that cannot be written or read is absent. Main thread only.

#include "runtime/clock.h"
#include "runtime/keyring/secure_store.h"
#include "services/room/room_invite.h"

#include <memory>
#include <optional>

namespace zv {

/// The hub invite of the running session, to be opened again if the process ends during it.
class ResumeInvite {
public:
    static constexpr const char* key = "resume.invite";
    static constexpr double maxAge = 86400;

    /// Without a store, the keyring is used.
    explicit ResumeInvite(std::shared_ptr<ZVSecureStore> store = nullptr, const Clock& clock = systemClock());

    void remember(const QString& url) const;
    /// A valid record stays, for a further restart.
    [[nodiscard]] std::optional<QString> pending() const;
    void forget() const;

    [[nodiscard]] static bool eligible(const QString& url);

private:
    std::shared_ptr<ZVSecureStore> store_;
    const Clock* clock_;
};

/// A join that has to wait until the application has updated itself.
struct UpdateJoinTicket {
    QString host;
    QString token;
    std::optional<QString> secretHex;
    QString name;
    double at = 0; ///< Seconds since 1970.

    [[nodiscard]] static UpdateJoinTicket of(const ZVRoomInvite& invite, const QString& name, double at);
    /// None when the token or the key is malformed.
    [[nodiscard]] std::optional<ZVRoomInvite> invite() const;

    bool operator==(const UpdateJoinTicket&) const = default;
};

class UpdateJoinStore {
public:
    static constexpr const char* key = "update.join";
    static constexpr double maxAge = 1800;

    /// Without a store, the keyring is used.
    explicit UpdateJoinStore(std::shared_ptr<ZVSecureStore> store = nullptr, const Clock& clock = systemClock());

    void save(const UpdateJoinTicket& ticket) const;
    /// A ticket is given at most once.
    [[nodiscard]] std::optional<UpdateJoinTicket> take() const;
    void forget() const;

private:
    std::shared_ptr<ZVSecureStore> store_;
    const Clock* clock_;
};

} // namespace zv
