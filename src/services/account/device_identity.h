#pragma once

#include "runtime/keyring/secure_store.h"
#include "services/account/account_types.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace zv {

/// The identifier of this installation, which outlives sign-outs, and its descriptor. Any thread.
/// Both operations throw what the store throws.
class ZVDeviceIdentity {
public:
    using Provider = std::function<QString()>;

    /// The computer's name.
    [[nodiscard]] static QString defaultName();
    /// The application's version, or "0".
    [[nodiscard]] static QString defaultVersion();

    ZVDeviceIdentity(std::shared_ptr<ZVSecureStore> store, ZVAppKind app, Provider name = defaultName,
                     Provider appVersion = defaultVersion);

    /// A UUID, made and stored on first use.
    [[nodiscard]] QString deviceID();
    [[nodiscard]] ZVDeviceInfo info();

private:
    std::shared_ptr<ZVSecureStore> store_;
    ZVAppKind app_;
    Provider nameProvider_;
    Provider versionProvider_;
    std::mutex lock_;
};

} // namespace zv
