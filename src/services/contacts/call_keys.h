#pragma once

/// Sealing a room invite end to end for the pinned devices of the other side of a call, and opening one,
/// with the device's own key cards on the side. Every operation reads the keyring anew; any thread.

#include "runtime/keyring/secure_store.h"
#include "runtime/text.h"
#include "services/contacts/contact_pins.h"
#include "services/contacts/device_keys.h"
#include "services/room/room_invite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

/// The byte format of a sealed call invite.
namespace ZVCallInvite {

inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kMaxDevices = 8;
inline constexpr qsizetype kMaxTextChars = 2048;
inline constexpr qsizetype kEntryBytes = 16 + 32 + 60;

struct Entry {
    QByteArray id;
    QByteArray eph;
    QByteArray wrapped;
};

struct Parsed {
    QByteArray body;
    QByteArray signature;
    QByteArray header;
    std::uint64_t issued = 0;
    QByteArray nonce;
    QString from;
    QString to;
    QString room;
    QByteArray signer;
    QByteArray payload;
    std::vector<Entry> entries;
};

struct Sealed {
    QString invite;
    QByteArray admitKey;
};

[[nodiscard]] QByteArray header(std::uint64_t issued, const QByteArray& nonce, const QString& from, const QString& to,
                                const QString& room, const QByteArray& signer);
[[nodiscard]] QByteArray payloadAAD(const QByteArray& header);
[[nodiscard]] QByteArray wrapAAD(const QByteArray& id, const QByteArray& eph);
/// The key with which the host's room admits the callee.
[[nodiscard]] QByteArray admitKey(const QByteArray& contentKey, const QByteArray& header);

/// Throws `ZVCallKeyError`.
[[nodiscard]] Sealed seal(const ZVRoomInvite& join, const QByteArray& secret, const QString& from, const QString& to,
                          const QString& room, const ZVDeviceKeys& keys,
                          const std::vector<ZVContactPins::Device>& devices, std::uint64_t issued);
/// Throws `ZVCallKeyError::malformed`. Checks the format only.
[[nodiscard]] Parsed parse(const QString& text);

} // namespace ZVCallInvite

/// What the contacts service seals and opens call invites with.
class ZVCallInviteSealing {
public:
    virtual ~ZVCallInviteSealing() = default;

    [[nodiscard]] virtual bool canCall(const QString& account) = 0;
    virtual QString sealInvite(const ZVRoomInvite& join, const QString& to, const QString& room) = 0;
    virtual ZVRoomInvite openInvite(const QString& invite, const QString& from, const QString& room) = 0;
    /// Without an admit key of its own, a sealer seals as `sealInvite` does.
    virtual ZVCallInvite::Sealed sealCall(const ZVRoomInvite& join, const QString& to, const QString& room) {
        return {sealInvite(join, to, room), {}};
    }
};

/// What the key-card exchange needs of the keys.
class ZVContactCardKeys {
public:
    virtual ~ZVContactCardKeys() = default;

    virtual QString myCardBox(const QByteArray& secret, bool isHost, const QString& room) = 0;
    [[nodiscard]] virtual std::optional<ZVDeviceKeyCard> openCard(const QString& box, const QByteArray& secret,
                                                                  bool senderIsHost, const QString& room) = 0;
    virtual ZVContactPins::PinResult pinCard(const ZVDeviceKeyCard& card, const QString& expectedAccount) = 0;
    virtual void forgetContact(const QString& account) = 0;
    /// Takes back one pinned device of the account, named by its key id.
    virtual void unpinCard(const QString& account, const QByteArray& keyID) = 0;
};

/// The sealer of a service that cannot call: it refuses everything with `noPinnedKey`.
class ZVNoCallKeys : public ZVCallInviteSealing {
public:
    [[nodiscard]] bool canCall(const QString&) override { return false; }
    QString sealInvite(const ZVRoomInvite&, const QString&, const QString&) override;
    ZVRoomInvite openInvite(const QString&, const QString&, const QString&) override;
    ZVCallInvite::Sealed sealCall(const ZVRoomInvite&, const QString&, const QString&) override;
};

class ZVCallKeys : public ZVCallInviteSealing, public ZVContactCardKeys {
public:
    /// The keyring item of the nonces already opened, with the time until which each is kept.
    static constexpr const char* kSeenItem = "contact.seen-invites.v1";
    static constexpr double kMaxAgeSeconds = 300;
    static constexpr double kMaxSkewSeconds = 60;

    using AccountID = std::function<std::optional<QString>()>;
    /// Throws when there is no device id.
    using DeviceID = std::function<QString()>;
    /// Seconds since 1970.
    using Now = std::function<double()>;

    /// Without `allowedHosts`, invites may point at the account's room hosts.
    ZVCallKeys(std::shared_ptr<ZVSecureStore> store, AccountID account, DeviceID device,
               std::optional<QStringList> allowedHosts, Now now, LogLine log);

    [[nodiscard]] ZVContactPins& pins() { return pins_; }

    [[nodiscard]] bool canCall(const QString& account) override;
    QString sealInvite(const ZVRoomInvite& join, const QString& to, const QString& room) override;
    ZVRoomInvite openInvite(const QString& invite, const QString& from, const QString& room) override;
    ZVCallInvite::Sealed sealCall(const ZVRoomInvite& join, const QString& to, const QString& room) override;

    QString myCardBox(const QByteArray& secret, bool isHost, const QString& room) override;
    /// Opens, checks and pins in one step; a box that does not open is `badCard`.
    ZVContactPins::PinResult acceptCardBox(const QString& box, const QByteArray& secret, bool senderIsHost,
                                           const QString& room, const QString& expectedAccount);

    [[nodiscard]] std::optional<ZVDeviceKeyCard> openCard(const QString& box, const QByteArray& secret,
                                                          bool senderIsHost, const QString& room) override;
    ZVContactPins::PinResult pinCard(const ZVDeviceKeyCard& card, const QString& expectedAccount) override;
    void forgetContact(const QString& account) override;
    void unpinCard(const QString& account, const QByteArray& keyID) override;

private:
    ZVCallInvite::Sealed sealOrThrow(const ZVRoomInvite& join, const QString& to, const QString& room);
    ZVRoomInvite openOrThrow(const QString& invite, const QString& from, const QString& room);
    [[nodiscard]] QString signedInAccount() const;
    [[nodiscard]] ZVDeviceKeys deviceKeys() const;
    void remember(const QByteArray& nonce, std::uint64_t issued, double now);
    /// Logs the refusal and throws it as a call-key error.
    [[noreturn]] void refuse(const char* operation, const std::exception_ptr& error) const;

    std::shared_ptr<ZVSecureStore> store_;
    ZVContactPins pins_;
    AccountID account_;
    DeviceID device_;
    Now now_;
    LogLine log_;
    std::optional<QStringList> allowedHosts_;
    std::mutex seenLock_;
};

} // namespace zv
