#pragma once

#include "runtime/keyring/keychain_store.h"
#include "services/account/account_config.h"

#include <memory>

namespace zv {

/// `store` if there is one, else the keyring's items under the account's service name with this suffix.
[[nodiscard]] inline std::shared_ptr<ZVSecureStore> storeOrKeyring(std::shared_ptr<ZVSecureStore> store,
                                                                   const QString& serviceSuffix) {
    if (store) return store;
    return std::make_shared<ZVKeychainSecureStore>(ZVAccountConfig::keychainService(ZVAppKind::artist) + serviceSuffix);
}

} // namespace zv
