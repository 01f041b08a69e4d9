#pragma once

/// The device keys of contacts that this device trusts, learnt from their key cards in shared rooms,
/// and the sealed box in which a card travels through a room. Any thread.

#include "runtime/keyring/secure_store.h"
#include "services/contacts/device_keys.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

/// Pinned devices per account, at most eight, oldest first, in one keyring item read anew by every call.
class ZVContactPins {
public:
    static constexpr const char* kItem = "contact.pins.v1";
    static constexpr std::size_t kMaxDevices = 8;

    struct Device {
        QString device;
        QByteArray sign;
        QByteArray agree;
        double pinnedAt = 0; ///< Seconds since 1970; stored counting from 2001.

        [[nodiscard]] QByteArray id() const;
        [[nodiscard]] QString description() const;
        bool operator==(const Device&) const = default;
    };

    enum class PinResult { added, same, replaced };

    explicit ZVContactPins(std::shared_ptr<ZVSecureStore> store) : store_(std::move(store)) {}

    /// Empty also when the item cannot be read.
    [[nodiscard]] std::vector<Device> devices(const QString& account);
    /// Throws `ZVCallKeyError`: `badCard`, `accountMismatch` (both before the keyring is read), `store`.
    PinResult pin(const ZVDeviceKeyCard& card, const QString& expectedAccount, double now);
    /// Throws `ZVCallKeyError::store`. Writes only when the account had pins.
    void forget(const QString& account);
    /// Removes the account's device with this key id. Throws `ZVCallKeyError::store`.
    void unpin(const QString& account, const QByteArray& keyID);

private:
    using Map = std::map<QString, std::vector<Device>>;
    [[nodiscard]] Map load();
    void save(const Map& map);

    std::shared_ptr<ZVSecureStore> store_;
    std::mutex lock_;
};

[[nodiscard]] QString rawValue(ZVContactPins::PinResult result);

/// A key card sealed with a room's card secret, for that room and for the sender's role in it only.
namespace ZVDeviceCardBox {

/// None for a secret that is not 32 bytes, a room id outside 1 to 128 bytes, or an invalid card.
[[nodiscard]] std::optional<QString> seal(const ZVDeviceKeyCard& card, const QByteArray& secret, bool fromHost,
                                          const QString& room);
/// A valid card, or none.
[[nodiscard]] std::optional<ZVDeviceKeyCard> open(const QString& box, const QByteArray& secret, bool senderIsHost,
                                                  const QString& room);

} // namespace ZVDeviceCardBox

} // namespace zv
